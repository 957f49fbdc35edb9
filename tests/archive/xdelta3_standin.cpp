// Takes the place of xdelta3 in the patcher tests, to reach the tool's failure
// paths in milliseconds. Steered by the environment:
//   STANDIN_MODE  "fail" exits with 2, "nooutput" exits with 0 writing nothing,
//                 "garbage" writes a wrong output file, "hang" never ends.
//   STANDIN_ARGS  file that receives the arguments, one a line, and then the
//                 process id; it appears only once complete.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

int main(int argc, char** argv)
{
    const char* mode = std::getenv("STANDIN_MODE");
    const std::string how = mode ? mode : "";

    if (const char* argsFile = std::getenv("STANDIN_ARGS")) {
        const std::string partial = std::string(argsFile) + ".partial";
        {
            std::ofstream out(partial);
            for (int i = 1; i < argc; ++i)
                out << argv[i] << '\n';
            out << "pid " << getpid() << '\n';
        }
        std::rename(partial.c_str(), argsFile);
    }

    if (how == "fail")
        return 2;
    if (how == "garbage" && argc > 1)
        std::ofstream(argv[argc - 1]) << "not what the delta makes\n";
    if (how == "hang") {
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return 0;
}
