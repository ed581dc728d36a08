// The files saved sessions leave beside the program: the .pdf, .RPT and
// .json of each, under one name.
#pragma once
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>

// Every name beside the program that has any of the three extensions,
// with the extensions it has.
inline std::map<std::string, std::set<std::string>> session_files_in(const std::string& dir)
{
    std::map<std::string, std::set<std::string>> found;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string extension = e.path().extension().string();
        if (extension == ".pdf" || extension == ".RPT" || extension == ".json")
            if (e.path().filename() != "WIPE.RPT") found[(e.path().parent_path() / e.path().stem()).string()].insert(extension);
    }
    return found;
}

inline const std::set<std::string>& all_three()
{
    static const std::set<std::string> three = {".RPT", ".json", ".pdf"};
    return three;
}
