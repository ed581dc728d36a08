// The validator for the record schema's keywords: each keyword's answer on
// a small schema, the subset enforced when a schema is loaded, and the
// sets of the contract against the fixture schema and, once the tree has
// it, the real one.
#include <filesystem>

#include <gtest/gtest.h>

#include "register/register_fixture.h"
#include "support/programs.h"
#include "register/schema_check.h"

using nlohmann::json;

namespace {

// Runs the schema validator on text and on whole evidence records, with no server involved. A
// schema goes through load_schema, which either takes it or reports an error, and the loaded
// result then judges records through schema_violation, whose empty answer means valid. The tests
// cover single keywords, then schemas the loader has to turn away, then records from make_set
// against the schema files in the tree. A load that fails is only an EXPECT here, so the test goes
// on with whatever the schema holds and later failures may follow from the first.
RecordSchema loaded(const std::string& text)
{
    RecordSchema s;
    std::string error;
    EXPECT_TRUE(load_schema(text, s, error)) << error;
    return s;
}

TEST(SchemaCheck, EachKeywordAcceptsAndRefuses)
{
    // The count rule is reached through a reference into $defs, so the count cases below test the
    // following of $ref as well as integer and minimum: 3.0 passes as an integer, 3.5 does not,
    // and -1 is an integer but under the minimum.
    RecordSchema s = loaded(R"({
        "$defs": {"n": {"type": "integer", "minimum": 0}},
        "type": "object",
        "properties": {
            "count": {"$ref": "#/$defs/n"},
            "name": {"type": ["string", "null"], "pattern": "^[A-Z]"},
            "colour": {"enum": ["red", "blue"]},
            "tags": {"type": "array", "items": {"type": "string"}},
            "fixed": {"const": 1},
            "either": {"oneOf": [{"type": "string"}, {"type": "integer"}]}
        },
        "required": ["count"],
        "additionalProperties": false})");
    struct Case {
        const char* record;
        const char* violation;   // empty: valid
    } cases[] = {
        {R"({"count": 3})", ""},
        {R"({"count": 3.0})", ""},
        {R"({"count": 3.5})", "at /count: expected integer"},
        {R"({"count": -1})", "at /count: below the minimum 0"},
        {R"({})", "at /: count is required"},
        {R"({"count": 1, "name": null})", ""},
        {R"({"count": 1, "name": "abc"})", "at /name: does not match"},
        {R"({"count": 1, "colour": "green"})", "at /colour: must be one of"},
        {R"({"count": 1, "tags": ["a", 2]})", "at /tags/1: expected string"},
        {R"({"count": 1, "fixed": 2})", "at /fixed: must be 1"},
        {R"({"count": 1, "either": true})", "at /either: matches none of oneOf"},
        {R"({"count": 1, "other": 0})", "at /other: not allowed"},
        {R"([1])", "at /: expected object"},
    };
    for (const Case& c : cases) {
        std::string v = schema_violation(s, json::parse(c.record));
        // The empty case needs its own comparison, because an empty prefix would match whatever
        // message came back. For the others only the start of the message is fixed, so the path
        // and the reason must agree while the wording after them may change.
        if (*c.violation == 0) EXPECT_EQ(v, "") << c.record;
        else EXPECT_EQ(v.rfind(c.violation, 0), 0u) << c.record << ": " << v;
    }
}

TEST(SchemaCheck, RefusesASchemaOutsideTheSubset)
{
    // Each text must fail while loading, before a record is seen. A keyword such as allOf may not
    // be passed over in silence, and additionalProperties is refused as true although the test
    // above loads it as false.
    for (const char* text : {R"({"type": "object", "allOf": []})", R"({"additionalProperties": true})",
                             R"({"$ref": "other.json#/x"})", R"({"$ref": "#/$defs/missing"})", R"({"type": "date"})",
                             R"({"pattern": "(["})", "not json"}) {
        RecordSchema s;
        std::string error;
        EXPECT_FALSE(load_schema(text, s, error)) << text;
    }
    // A reference to itself has an existing target, so it loads. The check has to end with a
    // violation instead of following the circle for ever.
    RecordSchema loops = loaded(R"({"$defs": {"a": {"$ref": "#/$defs/a"}}, "$ref": "#/$defs/a"})");
    EXPECT_NE(schema_violation(loops, json::object()), "");
}

// The schema files the register is tested against: the fixture, and the
// record schema itself once the tree holds it.
std::vector<std::string> schema_files()
{
    std::vector<std::string> files = {fixture_schema()};
    std::string real = std::string(VELQOR_SOURCE_DIR) + "/schema/velqor.evidence.v1.json";
    if (std::filesystem::exists(real)) files.push_back(real);
    return files;
}

TEST(SchemaCheck, TheContractsKindsAreToldApartByTheirKind)
{
    for (const std::string& file : schema_files()) {
        RecordSchema s = loaded(read_file(file));
        json wrong = make_set("mirror", 1).record;
        // The record was valid until this point and its kind still says mirror, so the missing
        // serial is the one thing wrong with it.
        wrong["target"].erase("serial");
        // The reason is the mirror's, not "matches none".
        EXPECT_NE(schema_violation(s, wrong).find("is required"), std::string::npos) << file << schema_violation(s, wrong);
        json unknown = make_set("wipe", 1).record;
        unknown["kind"] = "shred";
        EXPECT_NE(schema_violation(s, unknown), "") << file;
        // The refusals above are asked of each schema file, but full acceptance of the sets made
        // by make_set is asked of the fixture schema alone.
        if (file == fixture_schema()) {
            for (const char* kind : {"wipe", "firmware_erase", "verification", "mirror", "machine"}) {
                EXPECT_EQ(schema_violation(s, make_set(kind, 1).record), "") << kind;
            }
        }
    }
}

}
