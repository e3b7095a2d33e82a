# Installs @noble/post-quantum, an independent ML-DSA implementation the signature tests make their keys
# and signatures with (run by node). Source this file, then call noble_install.

NOBLE_PQ_VERSION=0.5.2
# Beside Azurite, outside the checkout; the tests look for it at the same place.
NOBLE_PQ_PREFIX=${VQ_TOOLS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vqserver-tools}/noble-post-quantum-$NOBLE_PQ_VERSION

noble_install() {
  [ -f "$NOBLE_PQ_PREFIX/node_modules/@noble/post-quantum/ml-dsa.js" ] && return 0
  command -v npm >/dev/null 2>&1 || { echo "noble: npm is missing (scripts/setup installs it)" >&2; return 1; }
  mkdir -p "$NOBLE_PQ_PREFIX"
  npm install --prefix "$NOBLE_PQ_PREFIX" --no-audit --no-fund --loglevel=error \
    "@noble/post-quantum@$NOBLE_PQ_VERSION" >/dev/null
  [ -f "$NOBLE_PQ_PREFIX/node_modules/@noble/post-quantum/ml-dsa.js" ] ||
    { echo "noble: the install left no ML-DSA module in $NOBLE_PQ_PREFIX" >&2; return 1; }
}
