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
