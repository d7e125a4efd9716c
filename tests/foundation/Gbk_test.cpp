// The GBK codec: what it says it can hold survives a round trip.
#include "Gbk.h"

#include <gtest/gtest.h>

using namespace htsys;

TEST(Gbk, EveryCharacterItAcceptsComesBackUnchanged)
{
    int accepted = 0;
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        if (!gbk::canEncode(cp))
            continue;
        ++accepted;
        const QString text = QString::fromUcs4(&cp, 1);
        ASSERT_EQ(gbk::decode(gbk::encode(text)), text) << "U+" << std::hex << unsigned(cp);
    }
    EXPECT_GT(accepted, 20000); // the Chinese characters and symbols of the code page
    // Characters the converter would drop without a trace are not accepted.
    for (char32_t cp : {0x200B, 0x200D, 0x2060, 0xFEFF, 0x180E})
        EXPECT_FALSE(gbk::canEncode(cp)) << std::hex << unsigned(cp);
    EXPECT_TRUE(gbk::canEncode(U'张'));
    EXPECT_FALSE(gbk::canEncode(0x20000));
}

// A file's encoding is decided from all of its bytes, never line by line: many GBK words are
// valid UTF-8 by chance ("山药" is C9 BD D2 A9, which UTF-8 reads as "ɽҩ").
TEST(Gbk, AFilesEncodingIsDecidedOnceForTheWholeFile)
{
    const QString chance = QStringLiteral("山药\r\n药片一瓶\r\n元\r\n");
    const QString mixed = QStringLiteral("限门诊\r\n") + chance;
    const QByteArray bom("\xEF\xBB\xBF");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        gbk::FileEncoding encoding;
        QString text;
        bool whole = true; // holds only what its encoding can hold
    } cases[] = {
        {"GBK, most lines valid UTF-8 by chance", gbk::encode(mixed), {false, false}, mixed},
        {"UTF-8", mixed.toUtf8(), {true, false}, mixed},
        {"UTF-8 with a byte-order mark", bom + mixed.toUtf8(), {true, true}, mixed},
        {"ASCII", "127.0.0.1 localhost\n", {true, false}, "127.0.0.1 localhost\n"},
        {"empty", QByteArray(), {true, false}, QString()},
        // A sequence cut by a line end is no UTF-8, though each side may look like one.
        {"a sequence cut by a line end",
         QByteArray("a\xE5\n\x8C\xBB"),
         {false, false},
         gbk::decode(QByteArray("a\xE5\n\x8C\xBB")),
         false},
        {"a sequence left unfinished at the end",
         QByteArray("ab\xE5\x8C"),
         {false, false},
         gbk::decode(QByteArray("ab\xE5\x8C")),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gbk::decideEncoding(c.bytes), c.encoding);
        // Handed over in pieces of any size, the decision is the same.
        for (qsizetype piece : {1, 2, 3, 5}) {
            gbk::EncodingDecider decider;
            for (qsizetype i = 0; i < c.bytes.size(); i += piece)
                decider.add(QByteArrayView(c.bytes).sliced(i, qMin(piece, c.bytes.size() - i)));
            EXPECT_EQ(decider.encoding(), c.encoding) << piece;
        }
        EXPECT_EQ(gbk::decodeFile(c.bytes, c.encoding), c.text);
        if (!c.whole)
            continue;
        // Written back in its own encoding, the file is byte for byte what it was.
        bool unencodable = true;
        EXPECT_EQ(gbk::encodeFile(c.text, c.encoding, &unencodable), c.bytes);
        EXPECT_FALSE(unencodable);
    }
    // A GBK file cannot hold every character, and says so.
    bool unencodable = false;
    gbk::encodeFile(QStringLiteral("药😀"), {false, false}, &unencodable);
    EXPECT_TRUE(unencodable);
}
