/*
 * Goes through the store page by page, reads back the files of each set and compares their hashes
 * with the recorded ones. Differences are collected and do not stop the run. The result is the
 * number of sets read, or -1 when a search fails, with the problems found so far still in the
 * list.
 */
#include "register/check_store.h"

#include "evidence/signature_file.h"

namespace {

void check_one(const StoredSet& kept, const std::vector<SetFile>& files, const std::vector<EnrolledKey>& keys,
               std::vector<StoreProblem>& problems)
{
    for (const auto& [name, hash] : kept.set.hashes) {
        const SetFile* f = nullptr;
        for (const SetFile& g : files)
            if (g.name == name) f = &g;
        if (!f) problems.push_back({kept.set.id, name, "MISSING"});
        else if (sha256_hex_of(f->bytes) != hash) problems.push_back({kept.set.id, name, "ALTERED"});
        else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".sig") == 0) {
            // A matching hash does not settle a signature file: it must also parse and get a
            // status under the enrolled keys for the set's site.
            SignatureFile sig;
            std::string error;
            if (!parse_signature_file(f->bytes, sig, error) ||
                signature_status(sig.statement, sig.signature, sig.fingerprint, keys, kept.site).empty())
                problems.push_back({kept.set.id, name, "ALTERED"});
        }
    }
}

}

long long check_store(Store& s, std::vector<StoreProblem>& problems, std::string& error)
{
    std::vector<EnrolledKey> keys = store_keys(s);
    SetQuery q;
    q.limit = 500;
    long long count = 0;
    for (;;) {
        std::vector<StoredSet> page;
        if (!store_find(s, q, page, error)) return -1;
        for (const StoredSet& kept : page) {
            std::vector<SetFile> files;
            store_set_files(s, kept.set.id, files);
            check_one(kept, files, keys, problems);
            ++count;
        }
        // A short page is the last. After exactly 500 sets, one more search returns an empty page
        // and ends the loop.
        if (static_cast<int>(page.size()) < q.limit) return count;
        q.before = page.back().seq;
    }
}
