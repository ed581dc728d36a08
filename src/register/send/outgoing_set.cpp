// A set is the files beside one record that share its stem; a folder's sets
// are those of each record in it (not its subfolders), in name order.
#include "register/send/outgoing_set.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// This order is also the order of files within a set, so the record comes first.
const char* const set_extensions[] = {".json", ".RPT", ".pdf", ".sig"};

// The error_code overload makes a path that cannot be examined count as no file instead of
// throwing.
bool is_file(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool is_set_extension(const std::string& ext)
{
    for (const char* e : set_extensions)
        if (ext == e) return true;
    return false;
}

// Extensions are appended to the text of the stem, so a stem with a dot in it, such as `a.b`,
// stays whole.
OutgoingSet set_of(const std::string& stem)
{
    OutgoingSet s{stem, {}};
    for (const char* e : set_extensions)
        if (is_file(stem + e)) s.files.push_back(stem + e);
    return s;
}

}

bool gather_sets(const std::vector<std::string>& args, std::vector<OutgoingSet>& out, std::string& error)
{
    // Naming both `a.json` and `a.pdf` gives the stem `a` twice, but the set goes out once, at its
    // first mention.
    std::set<std::string> stems_seen;
    auto add = [&](const std::string& stem) {
        if (stems_seen.insert(stem).second) out.push_back(set_of(stem));
    };
    for (const std::string& arg : args) {
        std::error_code ec;
        fs::path p(arg);
        if (fs::is_directory(p, ec)) {
            std::vector<std::string> stems;
            for (const fs::directory_entry& e : fs::directory_iterator(p, ec))
                if (e.path().extension() == ".json" && is_file(e.path()))
                    stems.push_back((e.path().parent_path() / e.path().stem()).string());
            // Set when the folder could not be opened; the loop above then ran over nothing.
            if (ec) {
                error = arg + ": " + ec.message();
                return false;
            }
            // Directory iteration promises no order, so name order has to be made here.
            std::sort(stems.begin(), stems.end());
            for (const std::string& s : stems) add(s);
            continue;
        }
        // An argument that is not a file is taken as a stem unchanged, while `d/x.pdf` becomes
        // `d/x`; both then need their record to exist.
        std::string stem = arg;
        if (is_file(p) && is_set_extension(p.extension().string())) stem = (p.parent_path() / p.stem()).string();
        else if (is_file(p)) {
            error = arg + ": not a file of a set (.json, .RPT, .pdf, .sig)";
            return false;
        }
        if (!is_file(stem + ".json")) {
            error = arg + ": no record " + fs::path(stem).filename().string() + ".json beside it";
            return false;
        }
        add(stem);
    }
    if (out.empty()) {
        error = "no set to send";
        return false;
    }
    return true;
}
