// The methods' table: which row the session's flags choose, and how each
// is named for documents, with the passes its steps make.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "session/method_passes.h"
#include "session/method_table.h"

namespace {

// Sets flags in the global `session` and checks which table row chosen_method picks, then what the
// functions that name and count make of that row. The tests share this one object, so each case
// starts from a fresh WipeSession, clears the default choice by hand and sets just the field under
// test.
TEST(MethodTable, TheChosenRowItsNameAndItsPasses)
{
    struct Case {
        int16_t WipeSession::*flag;
        int16_t custom_passes;
        bool read_back;
        const char* document_name;
        // What method_pass_count returns, which can differ from the number in the name: read-back
        // raises DoD from 3 to 4, but leaves zero custom passes at 0.
        int16_t passes;
    } cases[] = {
        {&WipeSession::method_custom, 2, false, "Custom, 2 passes", 2},
        {&WipeSession::method_custom, 1, true, "Custom, 1 pass", 2},
        {&WipeSession::method_custom, 0, true, "Custom, 0 passes", 0},
        {&WipeSession::method_dod, 1, false, "US DoD 5220.22-M, 3 passes", 3},
        {&WipeSession::method_dod, 1, true, "US DoD 5220.22-M, 3 passes", 4},
        {&WipeSession::method_vsitr, 1, false, "German VSITR, 7 passes", 7},
        {&WipeSession::method_schneier, 1, false, "Bruce Schneier, 7 passes", 7},
        {&WipeSession::method_gutmann, 1, false, "Peter Gutmann, 35 passes", 35},
        {&WipeSession::method_rcmp, 1, false, "RCMP TSSIT OPS-II (DSX), 3 passes with verification", 6},
        // Its verifications compare: read-back mode adds none.
        {&WipeSession::method_rcmp, 1, true, "RCMP TSSIT OPS-II (DSX), 3 passes with verification", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document_name);
        session = WipeSession{};
        // Must come before the case's flag is set, because in the custom rows both lines write the
        // same field.
        session.method_custom = 0;
        session.*c.flag = 1;
        session.custom_passes = c.custom_passes;
        session.read_back_mode = c.read_back;
        const Method& m = chosen_method(session);
        EXPECT_EQ(m.flag, c.flag);
        EXPECT_EQ(method_document_name(m), c.document_name);
        EXPECT_EQ(method_pass_count(session), c.passes);
    }
    session = WipeSession{};
}

// With no flag to go by, chosen_method still has to return a row, and callers get the custom one.
TEST(MethodTable, NoFlagSetIsTheCustomMethod)
{
    session = WipeSession{};
    session.method_custom = 0;
    EXPECT_TRUE(is_custom(chosen_method(session)));
    EXPECT_EQ(method_label(chosen_method(session)), "Puedes personalizar");
}

TEST(MethodTable, WhatTheCustomMethodWrites)
{
    struct Case {
        // Null in the text row, where no fill flag is set and the typed text is the pattern.
        int16_t WipeSession::*fill;
        const char* text;
        const char* patterns;
    } cases[] = {
        {&WipeSession::write_ones, "", "FFh"},
        {&WipeSession::write_zeros, "", "00h"},
        {&WipeSession::write_random, "", "random"},
        {&WipeSession::write_sector_number, "", "each sector's number"},
        {nullptr, "Acme", "the text \"Acme\""},
    };
    for (const Case& c : cases) {
        session = WipeSession{};
        session.write_ones = 0;
        if (c.fill) session.*c.fill = 1;
        std::snprintf(session.pattern_text, sizeof session.pattern_text, "%s", c.text);
        // The length goes with the text and leaves out the terminator: 4 for "Acme", 0 for the
        // rows without text.
        session.pattern_length = int16_t(std::strlen(c.text));
        EXPECT_EQ(method_patterns(chosen_method(session)), c.patterns);
    }
    // Leaves the shared object fresh for whichever test runs next in this process.
    session = WipeSession{};
}

}
