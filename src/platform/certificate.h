// A certificate of destruction: one printable page that a session leaves
// beside its report, never replacing an earlier one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One labelled line of a section; both in UTF-8.
struct CertificateLine {
    std::string label;
    std::string value;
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

struct Certificate {
    std::string title;
    std::vector<CertificateSection> sections;
    // One box each for a name, a signature and a date: "Operator", "Witness".
    std::vector<std::string> signers;
    std::string footer;
};

// Writes the certificate as a new file at `path`, or, when a file of that
// name exists, at the same name with -2, -3, ... before its extension. It
// is written whole under a temporary name in the same directory and put in
// place only then, so a failure leaves no file. The path written; empty
// when it could not be written, or (the file then stays) not made durable.
std::string write_certificate(const Certificate& c, const std::string& path);
