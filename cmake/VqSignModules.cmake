# Signs module files with a key made here, in the build tree, the first time it runs: a self-signed root and a
# code-signing certificate issued by it. Each FILE gets "<file>.cat" beside it, the signed catalog that lists its
# digest (`pack-module catalog`), and the root is written as DER into ROOTS_DIR, which the server trusts.
# Run as: cmake -DOPENSSL=<program> -DPYTHON=<program> -DPACK_MODULE=<script> -DKEY_DIR=<folder> -DROOTS_DIR=<folder>
#   -P VqSignModules.cmake -- FILE...
cmake_minimum_required(VERSION 3.20)

function(vq_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "module signing failed: ${ARGN}\n${errors}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${KEY_DIR} ${ROOTS_DIR})
if(NOT EXISTS ${KEY_DIR}/signer.pem)
  file(WRITE ${KEY_DIR}/signer.ext
    "basicConstraints=CA:false\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"
    "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n")
  vq_run(${OPENSSL} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ${KEY_DIR}/root.key
    -out ${KEY_DIR}/root.pem -days 3650 -subj "/CN=Sentivar build module root"
    -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign")
  vq_run(${OPENSSL} req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ${KEY_DIR}/signer.key
    -out ${KEY_DIR}/signer.csr -subj "/CN=Sentivar build module signer")
  vq_run(${OPENSSL} x509 -req -in ${KEY_DIR}/signer.csr -CA ${KEY_DIR}/root.pem -CAkey ${KEY_DIR}/root.key
    -CAcreateserial -days 3650 -sha256 -extfile ${KEY_DIR}/signer.ext -out ${KEY_DIR}/signer.pem)
endif()
vq_run(${OPENSSL} x509 -in ${KEY_DIR}/root.pem -outform DER -out ${ROOTS_DIR}/build-root.der)
set(files)
set(after_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(index RANGE ${last})
  if(after_separator)
    list(APPEND files "${CMAKE_ARGV${index}}")
  elseif(CMAKE_ARGV${index} STREQUAL "--")
    set(after_separator TRUE)
  endif()
endforeach()
foreach(module IN LISTS files)
  vq_run(${PYTHON} ${PACK_MODULE} catalog --openssl ${OPENSSL} --key ${KEY_DIR}/signer.key
    --certificate ${KEY_DIR}/signer.pem ${module}.cat ${module})
endforeach()
