#include "transactions/InsuredPerson.h"

#include "ModuleContext.h"
#include "support/ModuleFixture.h"

using namespace htsys;

namespace {

class InsuredPersonTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        ASSERT_TRUE(database->run(
            "insert into yb_prn_baseinfo(psn_no,psn_cert_type,certno,psn_name,gend,naty,brdy,"
            "age,balc,insutype,psn_type,psn_insu_stas,psn_insu_date,paus_insu_date,"
            "cvlserv_flag,insuplc_admdvs,emp_name,psn_idet_type,psn_type_lv,memo,begntime,"
            "endtime,cardtype,vircardno,bnzhye,lnzhye,card_sn,ybkh) values"
            "('P1','01','330101199001011234','张三','1','01','1990-01-01',34,120.50,'310',"
            "'11','1','2010-01-01',null,'0','330100','某公司','2','1','备注','2020-01-01',"
            "'2099-12-31','03','C123',12.50,300.00,'SN9',''),"
            "('P2','01','330101','李四','2','01','1980-05-05',null,0,'310','11','1',null,"
            "null,'0','330000','','','','','','','01','E456',0,0,'SN-not-used',''),"
            "('O''Brien','01','x','O''Brien','1','','',40,0,'','','','','','','','','','','',"
            "'','','02','x',0,0,'','')"));
    }
};

} // namespace

TEST_F(InsuredPersonTest, FillsTheRecordFromTheStoredRow)
{
    TYBGRXX &p = ctx().InsuredPerson;
    p.insutype = "kept"; // not read from the row
    p.exp_content = "{}";
    ASSERT_EQ(LoadInsuredPerson("P1"), 0);
    EXPECT_EQ(p.psn_no, "P1");
    EXPECT_EQ(p.certno, "330101199001011234");
    EXPECT_EQ(p.psn_name, "张三");
    EXPECT_EQ(p.brdy, "1990-01-01");
    EXPECT_EQ(p.age, 34);
    EXPECT_DOUBLE_EQ(p.balc, 120.5);
    EXPECT_EQ(p.insutype, "kept");
    EXPECT_EQ(p.exp_content, "{}");
    EXPECT_EQ(p.psn_insu_date, "2010-01-01");
    EXPECT_EQ(p.paus_insu_date, "");
    EXPECT_EQ(p.insuplc_admdvs, "330100");
    EXPECT_EQ(p.emp_name, "某公司");
    EXPECT_EQ(p.psn_type_lv, "1");
    EXPECT_EQ(p.memo, "备注");
    EXPECT_EQ(p.endtime, "2099-12-31");
    EXPECT_EQ(p.cardtype, "03");
    EXPECT_EQ(p.vircardno, "C123");
    EXPECT_EQ(double(p.curYearBalance), 12.5);
    EXPECT_EQ(double(p.lastYearsBalance), 300.0);
    EXPECT_EQ(p.card_sn, "SN9"); // a card read keeps the card's inner number
    EXPECT_EQ(ctx().AreaMode, 1);
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(InsuredPersonTest, VoucherPersonWithoutAgeAndAProvincialArea)
{
    ctx().ProvincialFlag = 1;
    ctx().ProvinceAreaCode = " 330000 ";
    ASSERT_EQ(LoadInsuredPerson("P1"), 0);
    EXPECT_EQ(ctx().AreaMode, 1);
    ASSERT_EQ(LoadInsuredPerson("P2"), 0);
    EXPECT_EQ(ctx().InsuredPerson.card_sn, ""); // voucher: the stored inner number is not used
    EXPECT_EQ(ctx().InsuredPerson.age, 1);      // no readable age
    EXPECT_EQ(ctx().AreaMode, 2);
    ASSERT_EQ(LoadInsuredPerson("O'Brien"), 0);
    EXPECT_EQ(ctx().InsuredPerson.psn_name, "O'Brien");
}

TEST_F(InsuredPersonTest, APersonNotStoredYet)
{
    ctx().InsuredPerson.psn_name = "张三";
    dialogs->answer(IDOK);
    EXPECT_EQ(LoadInsuredPerson("P9"), -1);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "人员信息获取失败，请先读卡！");
    EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
    EXPECT_EQ(ctx().InsuredPerson.psn_name, "张三");
}
