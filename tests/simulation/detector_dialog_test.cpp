// The detector window's logic: what it shows for the stored values, how the typed values
// are read back (and refused), the contact-material mapping and the layout sizes.
#include "simulation/detector_dialog.h"

#include "app/text_helpers.h"

#include <gtest/gtest.h>

using namespace orvane::details;

namespace {

// Silicon drift detector preset with a thin polymer window.
constexpr std::array<float, 8> kSdd = {0.0f, 13.0f, 0.45f, 0.03f, -0.03f, 2.0f, 1.0f, 0.0f};

// Turns a built view back into dialog input, as if the window were confirmed without typing. The
// contact text and the SiO2 box are passed in separately because the view's box state is optional.
// Shelf and tail are left unset, which a read treats as hidden edits.
DetailsInput inputFor(const DetailsView& v, const QString& contact, bool sio2)
{
    DetailsInput in;
    in.edit1 = v.edit1;
    in.edit3 = v.edit3;
    in.edit4 = v.edit4;
    in.edit5 = v.edit5;
    in.edit7 = v.edit7;
    in.edit8 = v.edit8;
    in.pulsePair = v.pulsePair;
    in.pulseEnergy = v.pulseEnergy;
    in.contactText = contact;
    in.sio2 = sio2;
    return in;
}

// The decimal separator is state shared by the whole process. Restoring the point in TearDown,
// which also runs after a failed ASSERT, keeps a test that sets a comma from changing the results
// of the tests after it.
class SeparatorGuard : public ::testing::Test {
protected:
    void TearDown() override { SetDecimalSeparator('.'); }
};

}  // namespace

using DetectorViewTest = SeparatorGuard;

TEST_F(DetectorViewTest, SiO2DeadLayerShowsItsMagnitudeAndTheBox)
{
    // Entry 4 of the stored values carries two facts: its size is the dead layer thickness and a
    // negative sign marks it as SiO2. So -0.03 is shown as "0.03" with the box ticked.
    const DetailsView v = BuildDetailsView(kSdd, 0.5f, 0.7f, true, false);
    ASSERT_TRUE(v.sio2.has_value());
    EXPECT_TRUE(*v.sio2);
    EXPECT_EQ(v.edit5, "0.03");
    EXPECT_EQ(v.edit3, "0.45");
    EXPECT_EQ(v.pulsePair, "0.5");
    EXPECT_EQ(v.pulseEnergy, "0.7");
    EXPECT_EQ(DeadLayerCaption(true, false), "SiO2 [um]");
    EXPECT_EQ(DeadLayerCaption(false, false), "Si-dead [um]");
    EXPECT_EQ(DeadLayerCaption(false, true), "Si-tot [um]");

    auto silicon = kSdd;
    silicon[4] = 0.085f;
    // Comparing with a filled optional makes an empty result fail too: a positive thickness must
    // clear the box, not merely leave it alone.
    EXPECT_EQ(BuildDetailsView(silicon, 3.0f, 0.7f, false, false).sio2, std::optional<bool>(false));
    silicon[4] = 0.0f;  // no sign: the box stays as it is
    EXPECT_FALSE(BuildDetailsView(silicon, 3.0f, 0.7f, false, false).sio2.has_value());
}

TEST_F(DetectorViewTest, NumbersUsePointAndTheSeparatorComesBack)
{
    // With a comma active beforehand, the edits must still be written with a point, and the comma
    // must be active again after each call.
    SetDecimalSeparator(',');
    std::array<float, 8> det = kSdd;
    det[0] = 12.345f;  // Be window: three significant digits
    det[6] = 1.25f;
    const DetailsView v = BuildDetailsView(det, 0.5f, 0.7f, false, false);
    EXPECT_EQ(v.edit1, "12.3");
    EXPECT_EQ(v.edit3, "0.45");
    EXPECT_EQ(v.edit7, "1.25");
    EXPECT_EQ(DecimalSeparator(), ',');
    // 0.3f is really about 0.30000001, so the text has to be rounded to the short form.
    EXPECT_EQ(DetailsNumberText(0.3f), "0.3");
    EXPECT_EQ(DecimalSeparator(), ',');
}

TEST(DetectorView, ThinWindowCaptionsFollowTheWindowCode)
{
    // One hint per language but a single caption, since the caption is the same in both. Code 5 is
    // the odd case: the edit is visible although caption and hint are empty.
    struct Case {
        float code;
        bool visible;
        const char* caption;
        const char* hintEn;
        const char* hintDe;
    };
    const Case cases[] = {
        {0.0f, false, "", "", ""},
        {2.0f, true, "utw/slew    x", "... thickness factor of MOXTEK sutw window",
         "... Dickenfaktor des MOXTEK sutw Strahleneintrittsfensters"},
        {6.0f, true, "light-shield  x", "... thickness factor of Parlodion light shield window",
         "... Dickenfaktor des Parlodion Light-Shield Strahleneintrittsfensters"},
        {7.0f, true, "Si3N4 C2   x", "... thickness factor of Si3N4 window",
         "... Dickenfaktor des Si3N4 Strahleneintrittsfensters"},
        {5.0f, true, "", "", ""},
    };
    for (const Case& c : cases) {
        auto det = kSdd;
        // Entry 5 is the window code. The other entries keep the preset's values, so differences
        // between cases come from the code alone.
        det[5] = c.code;
        const DetailsView en = BuildDetailsView(det, 0.5f, 0.7f, true, false);
        const DetailsView de = BuildDetailsView(det, 0.5f, 0.7f, true, true);
        EXPECT_EQ(en.edit7Visible, c.visible) << c.code;
        EXPECT_EQ(en.label7, QString::fromUtf8(c.caption)) << c.code;
        EXPECT_EQ(de.label7, QString::fromUtf8(c.caption)) << c.code;
        EXPECT_EQ(en.hintEdit7, QString::fromUtf8(c.hintEn)) << c.code;
        EXPECT_EQ(de.hintEdit7, QString::fromUtf8(c.hintDe)) << c.code;
    }
}

TEST(DetectorTexts, BothLanguages)
{
    const DetailsTexts en = BuildDetailsTexts(false);
    const DetailsTexts de = BuildDetailsTexts(true);
    EXPECT_EQ(en.label3, "thick [mm]");
    EXPECT_EQ(de.label3, "Dicke [mm]");
    EXPECT_EQ(en.checkBoxPileUp, "with pile-up calculation");
    EXPECT_EQ(de.checkBoxPileUp, "mit pile-up Berechnung");
    EXPECT_EQ(en.labelRecognition, "recognition time:");
    EXPECT_EQ(de.labelRecognition, "Ereigniserkennungszeit:");
    EXPECT_EQ(de.labelThreshold, "Energieschwelle:");
    EXPECT_EQ(en.hintEdit3, "... detector active volumen thickness");
    EXPECT_EQ(de.hintPulsePair,
              QString::fromUtf8("... Impulsprozessor Auflösungszeit für zwei Röntgenquanten [us]"));
    EXPECT_EQ(en.hintPulseEnergy,
              "... pulse processor pile-up rejection: two events recognition threshold energy [keV] "
              "/ 0 means ideal pile-up rejection work");
    EXPECT_EQ(de.hintOK, QString::fromUtf8("... dieses Fenster offen halten, aber die Änderungen "
                                           "zur Spektrensimulation anwenden"));
    EXPECT_EQ(de.hintCps, QString::fromUtf8("... wähle die Eingangszählrate aus"));
    EXPECT_EQ(de.hintICC, "Editieren des Shelf- and Tail- Korrekturfaktors...");
    EXPECT_EQ(en.label8, "CO2 [um]");
    EXPECT_EQ(de.label1, "Be [um]");
}

TEST(DetectorContact, MaterialAndComboItem)
{
    EXPECT_EQ(ContactItemIndex(79.0f), std::optional<int>(0));
    EXPECT_EQ(ContactItemIndex(28.0f), std::optional<int>(1));
    EXPECT_EQ(ContactItemIndex(13.0f), std::optional<int>(2));
    // The two mappings are not inverse for unknown metals: atomic number 47 has no combo item, yet
    // the text "Ag" below reads as gold, 79.
    EXPECT_FALSE(ContactItemIndex(47.0f).has_value());
    EXPECT_EQ(ContactZForText("Au"), 79.0f);
    EXPECT_EQ(ContactZForText("Ni"), 28.0f);
    EXPECT_EQ(ContactZForText("Al"), 13.0f);
    EXPECT_EQ(ContactZForText("Ag"), 79.0f);  // anything else is gold
    EXPECT_EQ(ContactZForText(""), 79.0f);
}

TEST(DetectorRead, TypedValuesGoToTheirPlaces)
{
    DetailsInput in;
    in.edit1 = "8";
    in.edit3 = "3,5";  // a comma reads as decimal separator
    in.edit4 = "0.027";
    in.edit5 = "0.085";
    in.edit7 = "1.2";
    in.edit8 = "0.1";
    in.pulsePair = "3";
    in.pulseEnergy = "0";
    in.contactText = "Ni";
    in.sio2 = false;
    // The stored values supply what the input lacks: the window code from kSdd and the two 0.3
    // factors for unset shelf and tail. The last argument selects German error texts.
    const DetailsResult r = ReadDetails(in, kSdd, 0.3f, 0.3f, false);
    ASSERT_TRUE(r.values.has_value());
    // Order of the array: edit1, contact, edit3, edit4, edit5, window code, edit7, edit8. The
    // contact sits at index 1, so the edits from edit3 on do not line up with their numbers.
    const std::array<float, 8> want = {8.0f, 28.0f, 3.5f, 0.027f, 0.085f, 2.0f, 1.2f, 0.1f};
    EXPECT_EQ(r.values->det, want);  // det5 (window code) comes from the stored values
    EXPECT_EQ(r.values->pulsePairUs, 3.0f);
    EXPECT_EQ(r.values->thresholdKeV, 0.0f);
    EXPECT_EQ(r.values->shelf, 0.3f);  // hidden edits keep the factors
    EXPECT_EQ(r.values->tail, 0.3f);

    // The same typed 0.085 is now stored as -0.085, because the box supplies the sign.
    in.sio2 = true;
    in.shelf = "0.5";
    // Empty is not the same as unset: an unset tail kept 0.3 above, while an empty text replaces
    // it with 0.
    in.tail = "";
    const DetailsResult s = ReadDetails(in, kSdd, 0.3f, 0.3f, false);
    ASSERT_TRUE(s.values.has_value());
    EXPECT_EQ(s.values->det[4], -0.085f);
    EXPECT_EQ(s.values->shelf, 0.5f);
    EXPECT_EQ(s.values->tail, 0.0f);  // an empty edit reads 0
}

TEST(DetectorRead, ActiveThicknessIsAtLeastTenMicrometres)
{
    // Zero, a value below the limit, an empty text and the limit itself all end at 0.01 mm. Small
    // values are raised, not refused.
    for (const char* text : {"0", "0.001", "", "0.01"}) {
        DetailsInput in = inputFor(BuildDetailsView(kSdd, 0.5f, 0.7f, true, false), "Al", true);
        in.edit3 = text;
        const DetailsResult r = ReadDetails(in, kSdd, 0.3f, 0.3f, false);
        ASSERT_TRUE(r.values.has_value()) << text;
        EXPECT_EQ(r.values->det[2], 0.01f) << text;
    }
}

TEST(DetectorRead, ShownValuesReadBackUnchanged)
{
    const DetailsView v = BuildDetailsView(kSdd, 0.5f, 0.7f, true, false);
    // Dereferencing the box state is valid here because kSdd has a nonzero dead layer; with 0 the
    // optional would be empty. The round trip needs the box to turn "0.03" back into -0.03.
    const DetailsResult r = ReadDetails(inputFor(v, "Al", *v.sio2), kSdd, 0.3f, 0.3f, false);
    ASSERT_TRUE(r.values.has_value());
    EXPECT_EQ(r.values->det, kSdd);
    EXPECT_EQ(r.values->pulsePairUs, 0.5f);
    EXPECT_EQ(r.values->thresholdKeV, 0.7f);
}

TEST(DetectorRead, BadFieldFailsWholeAndNamesTheField)
{
    struct Case {
        DetailsField field;
        const char* text;
        const char* message;
    };
    // Two kinds of refusal: unreadable text, including 1e60, which exceeds the float range, and
    // negative numbers. A typed "-0.03" is refused even for the dead layer, whose sign comes from
    // the box, and "-2" is refused rather than raised to the minimum thickness.
    const Case cases[] = {
        {DetailsField::Edit1, "8 um", "'8 um' is not a valid floating point value"},
        {DetailsField::Edit5, "-0.03", "'-0.03': negative values are not allowed here."},
        {DetailsField::Edit8, "1e60", "'1e60' is not a valid floating point value"},
        {DetailsField::PulsePair, "0..5", "'0..5' is not a valid floating point value"},
        {DetailsField::Edit3, "-2", "'-2': negative values are not allowed here."},
        {DetailsField::Shelf, "x", "'x' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        // Each case starts from input that reads correctly, so the one replaced field is the sole
        // cause of the failure.
        DetailsInput in = inputFor(BuildDetailsView(kSdd, 0.5f, 0.7f, true, false), "Al", true);
        in.shelf = "0.3";
        switch (c.field) {
        case DetailsField::Edit1: in.edit1 = c.text; break;
        case DetailsField::Edit3: in.edit3 = c.text; break;
        case DetailsField::Edit5: in.edit5 = c.text; break;
        case DetailsField::Edit8: in.edit8 = c.text; break;
        case DetailsField::PulsePair: in.pulsePair = c.text; break;
        case DetailsField::Shelf: in.shelf = c.text; break;
        // A new case for a field not listed above would land here, leave the input valid and fail
        // the checks below, so add its branch too.
        default: break;
        }
        const DetailsResult r = ReadDetails(in, kSdd, 0.3f, 0.3f, false);
        // A single bad field yields no values at all, so a caller cannot apply half of the input.
        EXPECT_FALSE(r.values.has_value()) << c.text;
        EXPECT_EQ(r.field, c.field) << c.text;
        EXPECT_EQ(r.errorText, QString::fromUtf8(c.message));
    }
    // Two bad fields: the first in reading order is named.
    DetailsInput in = inputFor(BuildDetailsView(kSdd, 0.5f, 0.7f, true, false), "Al", true);
    in.edit4 = "a";
    in.edit8 = "b";
    const DetailsResult r = ReadDetails(in, kSdd, 0.3f, 0.3f, true);
    EXPECT_EQ(r.field, DetailsField::Edit4);
    // edit8 still holds "b", but edit4 is read earlier, so its negative value decides the message.
    in.edit4 = "-1";
    EXPECT_EQ(ReadDetails(in, kSdd, 0.3f, 0.3f, true).errorText,
              QString::fromUtf8("'-1': negative Werte sind hier nicht erlaubt."));
}

TEST(DetectorLayout, CompactAndPileUpSizes)
{
    const DetailsLayout c = CompactLayout(1.0f);
    EXPECT_EQ(c.height, 250);
    EXPECT_EQ(c.panel3Top, 176);
    EXPECT_EQ(c.okTop, 184);
    EXPECT_EQ(c.iccTop, 186);
    // Pile-up mode moves the lower controls down by 72 while the window grows by 70, so the two
    // layouts differ by more than one common offset.
    const DetailsLayout p = PileUpLayout(1.0f);
    EXPECT_EQ(p.height, 320);
    EXPECT_EQ(p.panel3Top, 248);
    EXPECT_EQ(p.okTop, 256);
    EXPECT_EQ(p.iccTop, 258);
    // 125 %: 250 * 1.25 * 1.03 = 321.875, 176 * 1.25 = 220, 184 * 1.25 = 230.
    const DetailsLayout c125 = CompactLayout(1.25f);
    // Fractions are cut, not rounded: 321.875 gives 321, and iccTop 186 * 1.25 = 232.5 gives 232.
    // The extra 1.03 applies to the height alone and not at scale 1, where the height stays 250.
    EXPECT_EQ(c125.height, 321);
    EXPECT_EQ(c125.panel3Top, 220);
    EXPECT_EQ(c125.okTop, 230);
    EXPECT_EQ(c125.iccTop, 232);
    // The product is a whole number, so with truncation a result a hair below 412 would give 411.
    // Changing the order or precision of the multiplication can break this.
    EXPECT_EQ(PileUpLayout(1.25f).height, 412);  // 320 * 1.25 * 1.03 = 412.0
}

TEST(DetectorLabels, PileUpRate)
{
    EXPECT_EQ(PileUpRateLabel(2.0f), "2 kcps PileUp");
    // 0.001f is slightly above 0.001, so the float product is about 3.0000002; the label must
    // still show a plain 3.
    EXPECT_EQ(PileUpRateLabel(0.001f * 3000.0f), "3 kcps PileUp");
    EXPECT_EQ(PileUpRateLabel(0.001f * 12000.0f), "12 kcps PileUp");
}
