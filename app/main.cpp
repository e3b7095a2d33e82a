#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("VqServer: the Sentivar endpoint detection and response server.\nOptions:\n  --help  show this help");
        return 0;
    }
    std::puts("VqServer: the server is not assembled yet; try --help");
    return 1;
}
