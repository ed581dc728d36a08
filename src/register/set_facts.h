// The facts of a set the register searches and lists by, read from its
// record: the disks' models, the host, the customer, the operator, the
// method, the category reached and the disk as one line.
#pragma once
#include <string>
#include <utility>
#include <vector>

// Field and value, in the record's order; a field may come more than once
// (a machine's or a copy's several models).
using SetFacts = std::vector<std::pair<std::string, std::string>>;

// The fields searched by a part of their text, any case.
extern const char* const searched_fact_fields[4];   // model, host, customer, operator

// Empty when the record is not JSON or names none of them.
SetFacts set_facts_of(const std::string& record_json);

// The first value of `field`, or "".
std::string fact_of(const SetFacts& facts, const std::string& field);

// ASCII letters in upper case, other bytes as they are: the key searches compare.
std::string upper_ascii(std::string s);
// `s` with LIKE's own characters (%, _ and the escape \) escaped by \, so
// that a LIKE with that escape takes the text as it stands.
std::string like_escaped(const std::string& s);
