// A certificate of destruction: one printable page that a session leaves
// beside its report, never replacing an earlier one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One labelled line of a section; both in UTF-8. A fixed-width value (a
// hash, an id) is set in a typewriter face so that it keeps to one line.
struct CertificateLine {
    std::string label;
    std::string value;
    bool fixed_width = false;
};

// A heading, its labelled lines, and a list set after them in columns:
// as many of its items as the page has room for, then "and N more" for
// the rest of `items_total`. Any part may be empty.
struct CertificateSection {
    std::string heading;
    std::vector<CertificateLine> lines;
    std::vector<std::string> items;
    uint64_t items_total = 0;       // at least items.size()
};

// How the verdict is coloured: green, amber or red.
enum VerdictTone : uint8_t { tone_good, tone_partial, tone_bad };

struct Certificate {
    std::string title;
    // A boxed word at the top, with the words beside it; none when empty.
    std::string verdict;
    VerdictTone verdict_tone = tone_bad;
    std::string verdict_detail;
    std::string id;                 // also put in the file's metadata
    std::vector<CertificateSection> sections;
    // One box each for a name, a signature and a date: "Operator", "Witness".
    std::vector<std::string> signers;
    std::string footer;
    // The footer of the page of a signed set: it cannot hold its own hash,
    // so it says which .sig covers it. Empty for a set not to be signed.
    std::string footer_signed;
};
