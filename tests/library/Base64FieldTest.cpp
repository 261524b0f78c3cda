/*
 * Checks modBase64's encoder and its bit-string helpers, and modCommand::GetField's splitting of a
 * record, each against fixed inputs and expected outputs. The encoding cases cover every padding
 * length, and the GetField cases cover empty fields, several delimiter characters, field numbers
 * out of range, over-long records and an empty delimiter set.
 */
#include <gtest/gtest.h>

#include "library/modBase64.h"
#include "library/modCommand.h"

using namespace modBase64;

TEST(Base64, EncodesStandardVectorsWithPadding) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},
                 {"a", "YQ=="},
                 {"ab", "YWI="},
                 {"abc", "YWJj"},
                 {"Username:", "VXNlcm5hbWU6"},
                 {"Password:", "UGFzc3dvcmQ6"},
                 {"\xff\xfe", "//4="}};
    // Each case is read as Latin-1, so "\xff\xfe" stays the two bytes 255 and 254, whose 16 bits
    // encode as "//4=".
    for (auto c : cases)
        EXPECT_EQ(Base64Encode(QString::fromLatin1(c.in)), QLatin1String(c.out)) << c.in;
    // 40 bytes make 13 full groups of three with one byte left over, so the output is 14 groups of
    // four characters: 56.
    EXPECT_EQ(Base64Encode(QString(40, QLatin1Char('x'))).size(), 56);
    // Outside the one-byte code page a character is sent as "?".
    EXPECT_EQ(Base64Encode(QStringLiteral("€")), Base64Encode(QStringLiteral("?")));
}

TEST(Base64, HelperConversions) {
    EXPECT_EQ(ByteToBinary8(255), QStringLiteral("11111111"));
    EXPECT_EQ(ByteToBinary8(0), QStringLiteral("00000000"));
    EXPECT_EQ(ByteToBinary8(5), QStringLiteral("00000101"));
    EXPECT_EQ(BinaryToDecimal(QStringLiteral("000000")), QStringLiteral("0"));
    EXPECT_EQ(BinaryToDecimal(QStringLiteral("111111")), QStringLiteral("63"));
    // Digits after the point count as halves, quarters and so on, so 101.1 is 4 + 1 + 0.5.
    EXPECT_EQ(BinaryToDecimal(QStringLiteral("101.1")), QStringLiteral("5.5"));
    EXPECT_EQ(BinaryToDecimal(QStringLiteral("0.01")), QStringLiteral("0.25"));
    EXPECT_EQ(Base64Char(0), QStringLiteral("A"));
    EXPECT_EQ(Base64Char(63), QStringLiteral("/"));
}

TEST(GetField, CutsAtEveryDelimiterCharacter) {
    struct Case {
        QString record;
        int n;
        QString delimiters;
        QString expected;
    } cases[] = {
        {QStringLiteral("a,,c"), 2, QStringLiteral(","), QString()},
        {QStringLiteral("a,,c"), 3, QStringLiteral(","), QStringLiteral("c")},
        {QStringLiteral("a,b"), 3, QStringLiteral(","), QString()},
        {QStringLiteral("a,b"), 1, QString(), QStringLiteral("a")},
        {QStringLiteral("12;34,56"), 2, QStringLiteral(",;"), QStringLiteral("34")},
        {QStringLiteral("12;34,56"), 3, QStringLiteral(",;"), QStringLiteral("56")},
        {QStringLiteral("a,b,"), 3, QStringLiteral(","), QString()},
        {QString(), 1, QStringLiteral(","), QString()},
        {QStringLiteral("a,b"), 0, QStringLiteral(","), QString()},
        {QStringLiteral("a,b"), 501, QStringLiteral(","), QString()},
        {QStringLiteral("x").repeated(10001) + QStringLiteral(",y"), 2, QStringLiteral(","), QString()},
        {QStringLiteral("x").repeated(9998) + QStringLiteral(",y"), 2, QStringLiteral(","),
         QStringLiteral("y")},
    };
    for (const auto& c : cases) {
        // The delimiters are copied because GetField takes them by reference and may write to
        // them, as the last check shows.
        QString delimiters = c.delimiters;
        EXPECT_EQ(modCommand::GetField(c.record, c.n, delimiters), c.expected)
            << c.record.left(20).toStdString();
    }
    // The same replacement is why the case with no delimiters still cuts "a,b" at its comma.
    QString empty;
    modCommand::GetField(QStringLiteral("a"), 1, empty);
    EXPECT_EQ(empty, QStringLiteral(",")) << "empty delimiters are replaced in the caller's variable";
}
