// Stands in for the game: writes its working folder and then each of its
// arguments, one per line, to the file named by TESSARY_STANDIN_RECORD, and
// exits 0. The record appears at once by rename, so a reader never sees half
// of it.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* record = std::getenv("TESSARY_STANDIN_RECORD");
    if (!record || !*record)
        return 0;
    const std::string partial = std::string(record) + ".part";
    std::FILE* file = std::fopen(partial.c_str(), "w");
    if (!file)
        return 1;
    char folder[4096];
    std::fprintf(file, "%s\n", getcwd(folder, sizeof folder) ? folder : "");
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    if (std::fclose(file) != 0 || std::rename(partial.c_str(), record) != 0)
        return 1;
    return 0;
}
