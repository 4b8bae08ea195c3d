// Checks the two generated atomic-data tables in the program folder: their layout and date,
// their content against published reference values typed in here, and physical rules that
// must hold for every element (edge order, lines below their edges, branching sums,
// Moseley's law, overlap notes that match the energies).
#include <shapefil.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Field {
    std::string name;
    char type;
    int width;
};

struct Table {
    std::vector<Field> fields;
    std::vector<std::map<std::string, std::string>> rows;  // ATOMIC_NR as decimal text
    std::string error;
};

std::string table_path(const char* name) { return std::string(ORVANE_BIN_DIR) + "/" + name; }

Table read_table(const char* name) {
    Table t;
    DBFHandle h = DBFOpen(table_path(name).c_str(), "rb");
    if (h == nullptr) {
        t.error = "cannot open " + table_path(name);
        return t;
    }
    for (int j = 0; j < DBFGetFieldCount(h); ++j) {
        char fname[12] = {};
        int width = 0, decimals = 0;
        DBFGetFieldInfo(h, j, fname, &width, &decimals);
        t.fields.push_back({fname, DBFGetNativeFieldType(h, j), width});
    }
    for (int i = 0; i < DBFGetRecordCount(h); ++i) {
        std::map<std::string, std::string> row;
        for (int j = 0; j < int(t.fields.size()); ++j) {
            const char* v = DBFReadStringAttribute(h, i, j);
            row[t.fields[j].name] = v ? v : "";
        }
        t.rows.push_back(row);
    }
    DBFClose(h);
    return t;
}

const Table& table1() {
    static const Table t = read_table("EdxData1.DBF");
    return t;
}
const Table& table2() {
    static const Table t = read_table("EdxData2.DBF");
    return t;
}

const std::map<std::string, std::string>& row(const Table& t, int z) {
    static const std::map<std::string, std::string> none;
    for (const auto& r : t.rows)
        if (r.at("ATOMIC_NR") == std::to_string(z)) return r;
    return none;
}

// Number of a text that must be a plain decimal number ("6.404"); NaN otherwise.
double number(const std::string& s) {
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos) return NAN;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    return *end == '\0' ? v : NAN;
}

const std::vector<std::string> kLines = {
    "K_ALPHA1", "K_ALPHA2", "K_BETA1",  "K_BETA2",  "K_BETA3",   "L_ALPHA1", "L_ALPHA2",
    "L_BETA2_15", "L_L",    "L_BETA6",  "L_BETA1",  "L_GAMMA1",  "L_ETA",    "L_BETA3",
    "L_BETA4",  "L_GAMMA2", "L_GAMMA3", "M_ALPHA1_2", "M_Z",     "M_BETA",   "M_GAMMA",
    "M_N4_M2",  "M_N3_M1",  "M_Z2",     "M_O4_M3",  "M_N1_M3"};
const std::vector<std::string> kEdges = {"K_EC",  "L1_EC", "L2_EC", "L3_EC", "M1_EC",
                                         "M2_EC", "M3_EC", "M4_EC", "M5_EC"};
const std::vector<std::string> kNotes = {"EL_OVERKL", "EL_OVERKM", "EL_OVERLK",
                                         "EL_OVERLM", "EL_OVERMK", "EL_OVERML"};
const std::vector<std::string> kYields = {"OMEGA_K",    "OMEGA_L1",   "OMEGA_L2",  "OMEGA_L3",
                                          "OMEGA_M",    "COSTER_F12", "COSTER_F13",
                                          "COSTER_F23"};

// The edge whose vacancy a line fills.
std::string vacancy_edge(const std::string& line) {
    static const std::map<std::string, std::string> m = {
        {"L_ALPHA1", "L3_EC"}, {"L_ALPHA2", "L3_EC"}, {"L_BETA2_15", "L3_EC"}, {"L_L", "L3_EC"},
        {"L_BETA6", "L3_EC"},  {"L_BETA1", "L2_EC"},  {"L_GAMMA1", "L2_EC"},   {"L_ETA", "L2_EC"},
        {"L_BETA3", "L1_EC"},  {"L_BETA4", "L1_EC"},  {"L_GAMMA2", "L1_EC"},   {"L_GAMMA3", "L1_EC"},
        {"M_ALPHA1_2", "M5_EC"}, {"M_Z", "M5_EC"},    {"M_BETA", "M4_EC"},     {"M_Z2", "M4_EC"},
        {"M_GAMMA", "M3_EC"},  {"M_O4_M3", "M3_EC"},  {"M_N1_M3", "M3_EC"},    {"M_N4_M2", "M2_EC"},
        {"M_N3_M1", "M1_EC"}};
    if (line[0] == 'K') return "K_EC";
    return m.at(line);
}

class DataTables : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(table1().error, "");
        ASSERT_EQ(table2().error, "");
        ASSERT_EQ(table1().rows.size(), 93u);
        ASSERT_EQ(table2().rows.size(), 93u);
    }
    static double value1(int z, const std::string& f) { return number(row(table1(), z).at(f)); }
    static double value2(int z, const std::string& f) { return number(row(table2(), z).at(f)); }
};

TEST_F(DataTables, FieldsAreTheNamedOnesInOrderAndValuesFitSevenCharacters) {
    std::vector<std::string> want1 = {"ATOMIC_NR", "EL_SYMB", "EL_NAME_GE", "EL_NAME_EN",
                                      "EL_DENSITY", "AT_MASS"};
    want1.insert(want1.end(), kLines.begin(), kLines.end());
    want1.insert(want1.end(), kEdges.begin(), kEdges.end());
    want1.insert(want1.end(), kNotes.begin(), kNotes.end());
    std::vector<std::string> want2 = {"ATOMIC_NR"};
    want2.insert(want2.end(), kLines.begin(), kLines.end());
    want2.insert(want2.end(), kYields.begin(), kYields.end());

    for (const auto& [t, want] : {std::pair{&table1(), want1}, std::pair{&table2(), want2}}) {
        std::vector<std::string> got;
        for (const auto& f : t->fields) got.push_back(f.name);
        EXPECT_EQ(got, want);
        for (const auto& f : t->fields) {
            if (f.name == "ATOMIC_NR") {
                EXPECT_EQ(f.type, 'N');
            } else if (f.name.rfind("EL_NAME", 0) != 0) {
                EXPECT_EQ(f.type, 'C') << f.name;
                EXPECT_LE(f.width, 7) << f.name;
            }
        }
    }
}

TEST_F(DataTables, OneRecordPerElementFromLithiumToAmericiumInOrder) {
    for (const Table* t : {&table1(), &table2()})
        for (size_t i = 0; i < t->rows.size(); ++i)
            EXPECT_EQ(t->rows[i].at("ATOMIC_NR"), std::to_string(i + 3));
    EXPECT_EQ(row(table1(), 3).at("EL_SYMB"), "Li");
    EXPECT_EQ(row(table1(), 26).at("EL_SYMB"), "Fe");
    EXPECT_EQ(row(table1(), 95).at("EL_SYMB"), "Am");
}

TEST_F(DataTables, NamesInEnglishAndInGermanLatin1) {
    EXPECT_EQ(row(table1(), 26).at("EL_NAME_EN"), "Iron");
    EXPECT_EQ(row(table1(), 26).at("EL_NAME_GE"), "Eisen");
    EXPECT_EQ(row(table1(), 42).at("EL_NAME_GE"), "Molybd\xe4n");
    EXPECT_EQ(row(table1(), 55).at("EL_NAME_GE"), "C\xe4sium");
    EXPECT_EQ(row(table1(), 74).at("EL_NAME_EN"), "Tungsten");
    EXPECT_EQ(row(table1(), 74).at("EL_NAME_GE"), "Wolfram");
    for (const auto& r : table1().rows) {
        EXPECT_FALSE(r.at("EL_NAME_EN").empty());
        EXPECT_FALSE(r.at("EL_NAME_GE").empty());
    }
}

TEST_F(DataTables, BothTablesAreDatedSeventhOfOctober2012) {
    std::tm noon{};
    noon.tm_year = 112;
    noon.tm_mon = 9;
    noon.tm_mday = 7;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const time_t want = std::mktime(&noon);
    for (const char* name : {"EdxData1.DBF", "EdxData2.DBF"}) {
        struct stat st {};
        ASSERT_EQ(stat(table_path(name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mtime, want) << name;
        std::ifstream in(table_path(name), std::ios::binary);
        char header[4] = {};
        in.read(header, 4);
        EXPECT_EQ(header[1], 112) << name;  // years since 1900
        EXPECT_EQ(header[2], 10) << name;
        EXPECT_EQ(header[3], 7) << name;
    }
}

// Published energies (X-ray Data Booklet; Bearden and Burr), keV.
TEST_F(DataTables, EnergiesMatchPublishedValues) {
    struct Case {
        int z;
        const char* field;
        double kev;
    };
    const Case cases[] = {
        {26, "K_ALPHA1", 6.404},   {26, "K_ALPHA2", 6.391}, {26, "K_BETA1", 7.058},
        {26, "K_EC", 7.112},       {29, "K_ALPHA1", 8.048}, {29, "K_EC", 8.979},
        {42, "K_ALPHA1", 17.479},  {42, "L_ALPHA1", 2.293}, {16, "K_ALPHA1", 2.308},
        {14, "K_ALPHA1", 1.740},   {13, "K_ALPHA1", 1.487}, {6, "K_ALPHA1", 0.277},
        {8, "K_ALPHA1", 0.525},    {56, "L_ALPHA1", 4.466}, {79, "L_ALPHA1", 9.713},
        {82, "M_ALPHA1_2", 2.346}, {74, "M_ALPHA1_2", 1.775},
    };
    for (const auto& c : cases) {
        const double tol = c.field[0] == 'M' ? 0.005 : 0.002;
        EXPECT_NEAR(value1(c.z, c.field), c.kev, tol) << "Z " << c.z << " " << c.field;
    }
}

TEST_F(DataTables, KFluorescenceYieldsMatchPublishedValues) {
    EXPECT_NEAR(value2(26, "OMEGA_K"), 0.35, 0.02);
    EXPECT_NEAR(value2(29, "OMEGA_K"), 0.44, 0.02);
}

TEST_F(DataTables, LightElementsHaveKLinesAndAKYield) {
    for (int z = 3; z <= 10; ++z) {
        EXPECT_GT(value1(z, "K_ALPHA1"), 0.0) << "Z " << z;
        EXPECT_LT(value1(z, "K_ALPHA1"), value1(z, "K_EC")) << "Z " << z;
        EXPECT_GT(value2(z, "K_ALPHA1"), 0.0) << "Z " << z;
        EXPECT_GT(value2(z, "OMEGA_K"), 0.0) << "Z " << z;
    }
}

// Absent is an empty field; anything written is a plain positive decimal of at most 7
// characters; a line has an energy exactly when it has an intensity.
TEST_F(DataTables, ValuesArePlainPositiveNumbersOrEmpty) {
    for (int z = 3; z <= 95; ++z) {
        const auto& r1 = row(table1(), z);
        const auto& r2 = row(table2(), z);
        std::vector<std::pair<std::string, std::string>> values;
        for (const auto& f : {"EL_DENSITY", "AT_MASS"}) values.push_back({f, r1.at(f)});
        for (const auto& f : kLines) values.push_back({f, r1.at(f)}), values.push_back({f, r2.at(f)});
        for (const auto& f : kEdges) values.push_back({f, r1.at(f)});
        for (const auto& f : kYields) values.push_back({f, r2.at(f)});
        for (const auto& [f, s] : values) {
            EXPECT_LE(s.size(), 7u) << "Z " << z << " " << f;
            if (s.empty()) continue;
            double v = number(s);
            EXPECT_TRUE(v > 0.0) << "Z " << z << " " << f << " = '" << s << "'";
        }
        EXPECT_FALSE(r1.at("EL_DENSITY").empty()) << "Z " << z;
        EXPECT_FALSE(r1.at("AT_MASS").empty()) << "Z " << z;
        EXPECT_FALSE(r1.at("K_EC").empty()) << "Z " << z;
        for (const auto& f : kLines)
            EXPECT_EQ(r1.at(f).empty(), r2.at(f).empty()) << "Z " << z << " " << f;
        for (const auto& f : kNotes) {
            EXPECT_LE(r1.at(f).size(), 7u) << "Z " << z << " " << f;
        }
    }
}

TEST_F(DataTables, EdgesFallFromKToM5) {
    // Each edge lies below the one before it; L2/L3, M2/M3 and M4/M5 may coincide.
    const std::set<std::string> may_equal_previous = {"L3_EC", "M3_EC", "M5_EC"};
    for (int z = 3; z <= 95; ++z) {
        int prev = -1;
        for (int i = 0; i < int(kEdges.size()); ++i) {
            double v = value1(z, kEdges[i]);
            if (std::isnan(v)) continue;
            if (prev >= 0) {
                double before = value1(z, kEdges[prev]);
                if (prev == i - 1 && may_equal_previous.count(kEdges[i])) {
                    EXPECT_LE(v, before) << "Z " << z << " " << kEdges[i];
                } else {
                    EXPECT_LT(v, before) << "Z " << z << " " << kEdges[i];
                }
            }
            prev = i;
        }
    }
}

TEST_F(DataTables, NoLineLiesAboveTheEdgeOfItsVacancy) {
    for (int z = 3; z <= 95; ++z)
        for (const auto& f : kLines) {
            double line = value1(z, f);
            if (std::isnan(line)) continue;
            double edge = value1(z, vacancy_edge(f));
            ASSERT_FALSE(std::isnan(edge)) << "Z " << z << " " << f << " without its edge";
            EXPECT_LE(line, edge) << "Z " << z << " " << f;
        }
}

// K and L intensities are branching fractions per vacancy of their subshell; M intensities
// are scaled to the strongest M line.
TEST_F(DataTables, IntensitiesAreBranchingFractionsOrScaledToTheStrongestMLine) {
    for (int z = 3; z <= 95; ++z) {
        std::map<std::string, double> sum;
        double m_max = 0.0;
        for (const auto& f : kLines) {
            double v = value2(z, f);
            if (std::isnan(v)) continue;
            if (f[0] == 'M') {
                EXPECT_LE(v, 1.0) << "Z " << z << " " << f;
                m_max = std::max(m_max, v);
            } else {
                sum[vacancy_edge(f)] += v;
            }
        }
        for (const auto& [shell, s] : sum) {
            EXPECT_LE(s, 1.0 + 1e-4) << "Z " << z << " " << shell;
        }
        if (m_max > 0.0) {
            EXPECT_EQ(m_max, 1.0) << "Z " << z;
        }
    }
}

// Moseley: the main lines of a series rise strictly with Z, and each is present from the
// first element that has the series on.
TEST_F(DataTables, MainLinesRiseStrictlyWithAtomicNumber) {
    const std::pair<const char*, int> mains[] = {{"K_ALPHA1", 3}, {"K_BETA1", 13},
                                                 {"L_ALPHA1", 21}, {"L_BETA1", 21},
                                                 {"M_ALPHA1_2", 57}};
    for (const auto& [f, from] : mains) {
        for (int z = from; z <= 95; ++z) {
            ASSERT_FALSE(std::isnan(value1(z, f))) << f << " missing for Z " << z;
            if (z > from) {
                EXPECT_GT(value1(z, f), value1(z - 1, f)) << f << " at Z " << z;
            }
        }
    }
}

TEST_F(DataTables, YieldsAndCosterKronigFactorsAreProbabilities) {
    for (int z = 3; z <= 95; ++z) {
        for (const auto& f : kYields) {
            double v = value2(z, f);
            if (!std::isnan(v)) {
                EXPECT_LE(v, 1.0) << "Z " << z << " " << f;
            }
        }
        double f12 = value2(z, "COSTER_F12"), f13 = value2(z, "COSTER_F13");
        if (!std::isnan(f12) && !std::isnan(f13)) {
            EXPECT_LE(f12 + f13, 1.0) << "Z " << z;
        }
        if (z > 3) {
            EXPECT_GT(value2(z, "OMEGA_K"), value2(z - 1, "OMEGA_K")) << "Z " << z;
        }
    }
}

// The classic overlaps of microanalysis: S Ka / Mo La / Pb Ma, Ti Ka / Ba La.
TEST_F(DataTables, OverlapNotesNameTheKnownOverlaps) {
    auto has = [](int z, const char* field, const std::string& sym) {
        std::istringstream in(row(table1(), z).at(field));
        std::string s;
        while (in >> s)
            if (s == sym) return true;
        return false;
    };
    EXPECT_TRUE(has(16, "EL_OVERKL", "Mo"));
    EXPECT_TRUE(has(16, "EL_OVERKM", "Pb"));
    EXPECT_TRUE(has(42, "EL_OVERLK", "S"));
    EXPECT_TRUE(has(82, "EL_OVERMK", "S"));
    EXPECT_TRUE(has(22, "EL_OVERKL", "Ba"));
    EXPECT_TRUE(has(56, "EL_OVERLK", "Ti"));
    EXPECT_EQ(row(table1(), 26).at("EL_OVERKL"), "");  // nothing within 50 eV of Fe Ka1
}

TEST_F(DataTables, OverlapNotesAgreeWithTheLineEnergies) {
    std::map<std::string, int> z_of;
    for (int z = 3; z <= 95; ++z) z_of[row(table1(), z).at("EL_SYMB")] = z;
    const std::map<char, const char*> main_line = {
        {'K', "K_ALPHA1"}, {'L', "L_ALPHA1"}, {'M', "M_ALPHA1_2"}};
    for (int z = 3; z <= 95; ++z)
        for (const auto& f : kNotes) {
            std::istringstream in(row(table1(), z).at(f));
            std::string sym;
            while (in >> sym) {
                ASSERT_TRUE(z_of.count(sym)) << "Z " << z << " " << f << ": " << sym;
                double mine = value1(z, main_line.at(f[7]));
                double theirs = value1(z_of[sym], main_line.at(f[8]));
                EXPECT_LE(std::fabs(mine - theirs), 0.0505) << "Z " << z << " " << f << ": " << sym;
                EXPECT_NE(z_of[sym], z);
            }
        }
}

}  // namespace
