// Finding the program's own file from argument 0 and PATH, as when /proc
// is not there to say.
#include <sys/stat.h>

#include "linux/disk_fixture.h"
#include "platform/linux/process/own_path.h"

namespace {

// Sets up different kinds of velqor in several directories and checks which path program_file
// picks from the typed name, the PATH list and, when given, the stat of the program that ran.
// Without that stat the first executable file wins; with it only the same file counts, so
// other/velqor is passed over for run/velqor. An empty result means that nothing fitted.
TEST(OwnPath, ArgumentZeroAndPath)
{
    ScratchDir dir;
    auto program = [&](const std::string& name, std::filesystem::perms mode) {
        std::string path = make_image(dir, name, 16);
        // This replaces the whole mode, so the umask has no say in the result.
        std::filesystem::permissions(path, mode);
        return path;
    };
    using P = std::filesystem::perms;
    for (const char* d : {"plain", "folder", "run", "other", "links"}) std::filesystem::create_directory(dir / d);
    program("plain/velqor", P::owner_read | P::owner_write);          // not executable
    // Directories normally carry execute bits too, so a check of the mode bits alone would take
    // this one for a program.
    std::filesystem::create_directory(dir / "folder/velqor");
    std::string run = program("run/velqor", P::owner_all);
    std::string other = program("other/velqor", P::owner_all);
    std::filesystem::create_symlink(run, dir / "links/velqor");
    struct stat ran{}, elsewhere{};
    ASSERT_EQ(stat(run.c_str(), &ran), 0);
    ASSERT_EQ(stat(other.c_str(), &elsewhere), 0);
    std::string p = dir.path + "/";

    struct Case {
        const char* what;
        std::string typed, path_list;
        const struct stat* ran;
        std::string found;
    } cases[] = {
        {"first executable match", "velqor", p + "plain:" + p + "folder:" + p + "run:" + p + "other", nullptr, run},
        {"the one that ran, later in PATH", "velqor", p + "other:" + p + "run", &ran, run},
        {"through a link, the file itself", "velqor", p + "links", &ran, run},
        {"none in PATH", "velqor", p + "plain:" + p + "folder", nullptr, ""},
        {"only another file in PATH", "velqor", p + "other", &ran, ""},
        {"not in PATH at all", "velqor-missing", p + "run", nullptr, ""},
        {"empty PATH", "velqor", "", &ran, ""},
        {"with a slash: made absolute", p + "other/../run/./velqor", p + "other", &ran, run},
        {"with a slash: not searched", p + "plain/velqor", p + "run", nullptr, ""},
        {"with a slash: another file", other, "", &ran, ""},
        {"with a slash: a directory", p + "folder/velqor", "", nullptr, ""},
        {"nothing typed", "", p + "run", nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(program_file(c.typed.c_str(), c.path_list.c_str(), c.ran), c.found) << c.what;
    // A null name cannot go through the table, since a std::string must not be built from a null
    // pointer.
    EXPECT_EQ(program_file(nullptr, (p + "run").c_str(), nullptr), "");
}

}
