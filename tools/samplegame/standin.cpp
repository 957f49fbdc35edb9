// The sample game's program: stands in for the game so that pressing Play
// can be seen to work. It writes its working folder and then each of its
// arguments, one per line, to the file named by TESSARY_STANDIN_RECORD (else
// TESSARY_SAMPLEGAME_ARGS, else tessary-online-args.txt in $TMPDIR or /tmp)
// and exits 0. The record appears at once by rename, so a reader never sees
// half of it. Plain C++ without Qt, so that the copy inside a game folder
// runs wherever the launcher does.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string RecordPath()
{
    for (const char* variable : {"TESSARY_STANDIN_RECORD", "TESSARY_SAMPLEGAME_ARGS"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    const char* temp = std::getenv("TMPDIR");
    return std::string(temp && *temp ? temp : "/tmp") + "/tessary-online-args.txt";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string record = RecordPath();
    const std::string partial = record + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "w");
    if (!file)
        return 1;
    char folder[4096];
    std::fprintf(file, "%s\n", getcwd(folder, sizeof folder) ? folder : "");
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    if (std::fclose(file) != 0 || std::rename(partial.c_str(), record.c_str()) != 0)
        return 1;
    std::printf("Tessary Online stand-in started with %d arguments\n", argc - 1);
    return 0;
}
