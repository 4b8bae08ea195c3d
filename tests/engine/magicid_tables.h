// The generated atomic-data tables for the identification's tests on the corpus generator's
// spectra, loaded once per test program and handed to the process's own engine (the
// simulation reads it); a missing table is a test failure.
#pragma once

#include "magicid_corpus_set.h"

#include <gtest/gtest.h>

namespace magicid_test {

inline const magicid_corpus::Table& Tables()
{
    static const magicid_corpus::Table table = [] {
        auto t = magicid_corpus::LoadTable(ORVANE_BIN_DIR);
        if (!t) {
            ADD_FAILURE() << "the generated tables are missing: build orvane_tables";
            return magicid_corpus::Table{};
        }
        magicid_corpus::TransferToEngine(*t);  // the simulation reads the process's engine
        return *t;
    }();
    return table;
}

}  // namespace magicid_test
