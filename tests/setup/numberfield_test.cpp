// The configurator's numeric field, offscreen, typed key by key as an installer types: numbers
// past the range are never cut to their leading digits, a refused number keeps the value before
// it and shows the sign, a clamped one takes the nearest allowed value, and a document value
// outside the rule is held as the value shown.
#include "setup/numberrule.h"
#include "setup/ui/numberfield.h"
#include "tests/setup/setupwindowfixture.h"
#include "tests/setup/typing.h"


#include <gtest/gtest.h>

using namespace kavox::setup;

namespace {

using NumberFieldTest = kavox::setup::testing::SetupWindowTest;
using kavox::setup::testing::typeInto;

void type(NumberField& f, const QString& text) {
    typeInto(&f, text);
}

}  // namespace

TEST(NumberRule, ReadsTypedTextByRangeAndStep) {
    const NumberRule port = RuleOfKey("MYSQL", "Port");
    EXPECT_EQ(port.min, 0);
    EXPECT_EQ(port.max, 9999);
    const NumberRule interval = RuleOfKey("ULMEN", "UlmenM_Interval1", 50);
    NumberRule clamped = interval;
    clamped.outside = OutsideRange::Clamp;
    struct Row {
        const char* text;
        const NumberRule& rule;
        NumberVerdict verdict;
        int value;
    } rows[] = {
        {"3307", port, NumberVerdict::Accepted, 3307},
        {" 0 ", port, NumberVerdict::Accepted, 0},
        {"57567", port, NumberVerdict::Refused, 3306},
        {"-1", port, NumberVerdict::Refused, 3306},
        {"", port, NumberVerdict::Refused, 3306},
        {"12a", port, NumberVerdict::Refused, 3306},
        {"99999999999999999999", port, NumberVerdict::Refused, 3306},
        {"10000", interval, NumberVerdict::Accepted, 10000},
        {"75", interval, NumberVerdict::Refused, 3306},
        {"99999", interval, NumberVerdict::Refused, 3306},
        {"99999", clamped, NumberVerdict::Clamped, 10000},
        {"10", clamped, NumberVerdict::Clamped, 50},
        {"74", clamped, NumberVerdict::Clamped, 50},
        {"76", clamped, NumberVerdict::Clamped, 100},
        {"1.0", port, NumberVerdict::Refused, 3306},
        {"1000,5", port, NumberVerdict::Refused, 3306},
        {"1000.5", clamped, NumberVerdict::Refused, 3306},
    };
    for (const Row& r : rows) {
        const NumberReading got = ReadNumber(r.text, r.rule, 3306);
        EXPECT_EQ(got.verdict, r.verdict) << r.text;
        EXPECT_EQ(got.value, r.value) << r.text;
        EXPECT_EQ(got.note.empty(), r.verdict == NumberVerdict::Accepted) << r.text;
    }
    EXPECT_NE(ReadNumber("57567", port, 3306).note.find("0 … 9999"), std::string::npos);
}

TEST_F(NumberFieldTest, TypedNumbersAreNeverCutAndOutsideOnesAreRefusedVisibly) {
    NumberField f(nullptr, RuleOfKey("MYSQL", "Port"));
    f.showValue(3306);
    EXPECT_FALSE(f.typed());
    EXPECT_FALSE(f.signShown());

    // The fifth digit stays in the field while typing; taken, the number is refused.
    typeInto(&f, QStringLiteral("57567"), false);
    EXPECT_EQ(f.text(), QStringLiteral("57567"));
    EXPECT_EQ(f.value(), 3306) << "nothing is taken while typing";
    QTest::keyClick(&f, Qt::Key_Return);
    EXPECT_EQ(f.value(), 3306);
    EXPECT_EQ(f.text(), QStringLiteral("3306"));
    EXPECT_FALSE(f.typed());
    EXPECT_TRUE(f.signShown());
    EXPECT_TRUE(f.signText().contains(QStringLiteral("57567")));
    EXPECT_TRUE(f.signText().contains(QStringLiteral("0 … 9999")));
    EXPECT_NE(f.palette().color(QPalette::Base), QPalette().color(QPalette::Base));

    // An allowed number is taken and clears the sign.
    type(f, QStringLiteral("3307"));
    EXPECT_EQ(f.value(), 3307);
    EXPECT_TRUE(f.typed());
    EXPECT_FALSE(f.signShown());

    // A decimal separator stays as typed, and the number is refused as typed: the value before
    // it stays.
    for (const char* typed : {"1.0", "1000.5", "33,06", "5."}) {
        SCOPED_TRACE(typed);
        typeInto(&f, QString::fromUtf8(typed), false);
        EXPECT_EQ(f.text(), QString::fromUtf8(typed));
        QTest::keyClick(&f, Qt::Key_Return);
        EXPECT_EQ(f.value(), 3307);
        EXPECT_EQ(f.text(), QStringLiteral("3307"));
        EXPECT_TRUE(f.signShown());
        EXPECT_TRUE(f.signText().contains(QStringLiteral("Введено ") + QString::fromUtf8(typed) + QLatin1Char(',')))
            << f.signText().toStdString();
    }

    // Letters cannot be typed at all.
    type(f, QStringLiteral("4x1"));
    EXPECT_EQ(f.value(), 41);
}

TEST_F(NumberFieldTest, StepsClampingAndFileValuesOutsideTheRange) {
    NumberRule rule = RuleOfKey("ULMEN", "UlmenM_Interval1", 50);
    NumberField f(nullptr, rule);
    f.showValue(1500);
    type(f, QStringLiteral("99999"));
    EXPECT_EQ(f.value(), 1500) << "99999 is not cut to 9999";
    EXPECT_TRUE(f.signShown());
    type(f, QStringLiteral("1525"));
    EXPECT_EQ(f.value(), 1500) << "off the 50-ms grid";
    type(f, QStringLiteral("1550"));
    EXPECT_EQ(f.value(), 1550);
    EXPECT_FALSE(f.signShown());

    // Arrows move on the grid.
    QTest::keyClick(&f, Qt::Key_Up);
    EXPECT_EQ(f.value(), 1600);

    rule.outside = OutsideRange::Clamp;
    NumberField c(nullptr, rule);
    c.showValue(1500);
    type(c, QStringLiteral("99999"));
    EXPECT_EQ(c.value(), 10000);
    EXPECT_TRUE(c.typed());
    EXPECT_TRUE(c.signShown());
    EXPECT_TRUE(c.signText().contains(QStringLiteral("10000")));

    // A document value outside the rule is shown as the nearest allowed value, with the sign,
    // and that is the value the field holds for the document.
    NumberField s(nullptr, rule);
    s.showValue(20025);
    EXPECT_TRUE(s.signShown());
    EXPECT_TRUE(s.signText().contains(QStringLiteral("20025")));
    EXPECT_FALSE(s.typed());
    EXPECT_EQ(s.value(), 10000);
    EXPECT_EQ(s.documentValue(), 10000);
    s.showValue(1525);
    EXPECT_EQ(s.documentValue(), 1500) << "onto the 50-ms grid";
    s.commit();
    EXPECT_FALSE(s.typed());
    EXPECT_TRUE(s.signShown());

    // A text being typed is taken by commit (a save from the menu leaves the focus in it).
    NumberField p(nullptr, RuleOfKey("MYSQL", "Port"));
    p.showValue(3306);
    typeInto(&p, QStringLiteral("3310"), false);
    p.commit();
    EXPECT_EQ(p.value(), 3310);
    EXPECT_TRUE(p.typed());
}

TEST_F(NumberFieldTest, FractionalNumbersAreNeverCutEither) {
    DecimalField f(nullptr, {-180.0, 180.0, 6});
    f.showValue(55.5);
    typeInto(&f, QStringLiteral("1234"), false);
    EXPECT_EQ(f.text(), QStringLiteral("1234")) << "the fourth digit stays while typing";
    f.commit();
    EXPECT_DOUBLE_EQ(f.value(), 55.5);
    EXPECT_TRUE(f.signShown());
    EXPECT_TRUE(f.signText().contains(QStringLiteral("-180 … 180")));
    typeInto(&f, QStringLiteral("37,617635"));
    EXPECT_DOUBLE_EQ(f.value(), 37.617635);
    EXPECT_FALSE(f.signShown());
    typeInto(&f, QStringLiteral("-12.1234567"));
    EXPECT_DOUBLE_EQ(f.value(), 37.617635) << "a seventh decimal is not cut off silently";
    EXPECT_TRUE(f.signText().contains(QStringLiteral("6 знаков")));
}
