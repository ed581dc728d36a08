// The check of a set's signature in memory: a revocation counts from the
// start of its day in the set's own zone or in UTC, whichever comes first;
// and trusted_keys is read line by line, refusing what is neither a key nor
// a revocation.
#include <gtest/gtest.h>

#include "evidence/set_check.h"

namespace {

// Checks the verdict on a signed statement and the reading of trusted_keys, with key pairs made on
// the spot. make_key supplies a pair and its fingerprint, and sig_file signs a statement with it
// and returns the signature file's text. The first test passes that text to check_signature with a
// trusted key that has a revocation date; the second builds trusted_keys texts from the keys' PEM
// blocks.
struct Signed {
    KeyPair key;
    std::string fingerprint;
};

Signed make_key()
{
    Signed s;
    std::string error;
    // EXPECT and not ASSERT, which can only be used in a function returning void.
    EXPECT_TRUE(new_key_pair(s.key, error)) << error;
    s.fingerprint = public_key_fingerprint(s.key.public_pem, error);
    return s;
}

std::string sig_file(const Signed& k, const std::string& signed_at)
{
    Statement s{"velqor.evidence.v1", "wipe", "0f8a1c2e-5b6d-4e7f-8a9b-0c1d2e3f4a5b",
                {{std::string(64, 'a'), "W.RPT"}, {std::string(64, 'b'), "W.pdf"}, {std::string(64, 'c'), "W.json"}},
                {{"disk_model", "M"}, {"disk_serial", "S"}}, "ERASED", "2027-03-13T23:00:00+01:00", signed_at};
    std::string error;
    SignatureFile f;
    // The text comes first because the signature is made over it. The signing time is part of it,
    // so each case is signed afresh.
    f.statement = statement_text(s, error);
    f.signature = sign_statement(k.key.private_pem, f.statement, error);
    f.fingerprint = k.fingerprint;
    return signature_file_text(f);
}

TEST(SetCheck, ARevocationCountsFromItsDayInTheSetsZoneOrInUtc)
{
    Signed k = make_key();
    std::vector<TrustedKey> trusted = {{k.key.public_pem, k.fingerprint, "2027-03-14"}};
    // 20:00 at -05:00 is 01:00 UTC on the 14th, so it is revoked; 18:00 is 23:00 UTC on the 13th,
    // so it is not. A time that cannot be read counts as revoked.
    struct Case {
        const char* signed_at;
        bool revoked;
    } cases[] = {
        {"2027-03-13T23:59:59+00:00", false},
        {"2027-03-14T00:00:00+00:00", true},
        {"2027-03-14T00:30:00+01:00", true},    // its own day, UTC's day before
        {"2027-03-13T20:00:00-05:00", true},    // UTC's day, its own day before
        {"2027-03-13T18:00:00-05:00", false},
        {"2027-03-15T09:00:00+01:00", true},
        {"not a time", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signed_at);
        Statement statement;
        EvidenceVerdict v;
        bool go_on = check_signature(true, sig_file(k, c.signed_at), "W.sig", "", trusted, statement, v);
        EXPECT_EQ(v.line, c.revoked ? "evidence: REVOKED KEY" : "evidence: VALID");
        EXPECT_EQ(go_on, !c.revoked);
        // A valid verdict from a key with a revocation date carries a note; a revoked one has
        // none.
        EXPECT_EQ(v.note.empty(), c.revoked);
    }
}

TEST(SetCheck, TrustedKeysHoldKeysAndRevocationsOnly)
{
    Signed a = make_key(), b = make_key();
    std::vector<TrustedKey> keys;
    std::string error;
    // A revocation belongs to the key just before it, so the second key gets none. The CR must not
    // end up in the date.
    ASSERT_TRUE(parse_trusted_keys("# ours\n" + a.key.public_pem + "revoked: 2027-03-14\r\n\n" + b.key.public_pem, keys,
                                   error))
        << error;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].fingerprint, a.fingerprint);
    EXPECT_EQ(keys[0].revoked, "2027-03-14");
    EXPECT_EQ(keys[1].revoked, "");

    // A second revocation is refused because the first already used up its key. Forty characters
    // reach just past the BEGIN line, so the key never ends.
    struct Bad {
        std::string text;
        const char* says;
    } bad[] = {
        {"revoked: 2027-03-14\n", "line 1: a revocation follows no key"},
        {a.key.public_pem + "revoked: 14/03/2027\n", "is not a date"},
        {a.key.public_pem + "revoked: 2027-03-14\nrevoked: 2027-03-15\n", "a revocation follows no key"},
        {a.key.public_pem + "trust me\n", "neither a public key"},
        {a.key.public_pem.substr(0, 40), "ends inside a key"},
        {a.key.private_pem, "neither a public key"},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parse_trusted_keys(c.text, keys, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

}
