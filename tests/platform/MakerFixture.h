// The catalogue test module with the stand-in of the maker's web and download servers, named in
// "config.ini" as the maker's, and helpers for the "txt" folder's local copies (GBK).
#pragma once

#include "CatalogueFixture.h"
#include "Gbk.h"
#include "MakerServer.h"

namespace htsys::test {

class MakerTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        ASSERT_TRUE(maker.start());
        pointAtMaker();
    }
    void TearDown() override
    {
        maker.stop();
        CatalogueTest::TearDown();
    }
    void pointAtMaker() const
    {
        home->write("config.ini", QStringLiteral("[maker]\nweb=%1\ndownload=%2\n")
                                      .arg(QString::fromStdString(maker.webUrl()),
                                           QString::fromStdString(maker.downloadUrl()))
                                      .toUtf8());
    }
    // The maker closed: nothing answers at its addresses.
    void makerUnreachable() { maker.stop(); }
    // "txt/<name>" with the lines in GBK, each ended by CR LF.
    void writeLocal(const QString &name, const QStringList &lines) const
    {
        home->write(QStringLiteral("txt/") + name,
                    gbk::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    void writeLocalText(const QString &name, const std::string &utf8) const
    {
        home->write(QStringLiteral("txt/") + name, gbk::encode(QString::fromStdString(utf8)));
    }

    sim::MakerServer maker;
};

} // namespace htsys::test
