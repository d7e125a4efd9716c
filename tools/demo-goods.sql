-- The demo clinic's goods and today's goods documents, with stock uploading opened
-- yesterday: what the upload status screen lists and sends.
INSERT INTO tr_person (pid, work_no, pname, uid, orgid, school, state)
VALUES (2, '002', '李医生', 1, 1, '110330100000123', 1);
INSERT INTO qv_manufacturers (mid, manu_name) VALUES
  (1, '华北制药股份有限公司'), (2, '中美天津史克制药有限公司'), (3, '稳健医疗用品股份有限公司');
INSERT INTO tr_provider (uid, uname) VALUES (1, '国药控股杭州有限公司');
INSERT INTO tr_matecode (gid, goodsno, comname, spec, unit, ybcode, is_yp, is_otc, barcode,
                         authno, prod_uid) VALUES
  (1001, 'YP001', '阿莫西林胶囊', '0.25g*24粒', '盒', 'XJ01CAA040A001010100483', 1, 0,
   '6901234567890', '国药准字H13023964', 1),
  (1002, 'YP002', '布洛芬缓释胶囊', '0.3g*20粒', '盒', 'XM01AEB047E001010100142', 0, 1,
   '6901234567891', '国药准字H10900089', 2),
  (1003, 'HC001', '医用外科口罩', '17.5cm*9.5cm', '只', 'C14030101000000000000', 0, 1,
   '6901234567892', '', 3),
  (1004, 'YP003', '维生素C片', '0.1g*100片', '瓶', '', 1, 1, '6901234567893',
   '国药准字H44020664', 1);
INSERT INTO tr_matecode_ext (gid, splb) VALUES (1001, 1), (1002, 1), (1003, 3), (1004, 1);

INSERT INTO td_sale_head (id, num, uid, oper_date, acc_man, yscode, rylb) VALUES
  (1, CONCAT('XS', DATE_FORMAT(CURDATE(), '%Y%m%d'), '001'), 1, CURDATE() + INTERVAL 9 HOUR, 1,
   '李医生', 0),
  (2, CONCAT('XS', DATE_FORMAT(CURDATE(), '%Y%m%d'), '002'), 1, CURDATE() + INTERVAL 10 HOUR, 1,
   '李医生', 0),
  (3, CONCAT('XT', DATE_FORMAT(CURDATE(), '%Y%m%d'), '001'), 1, CURDATE() + INTERVAL 11 HOUR, 1,
   '李医生', 0);
INSERT INTO td_sale_voice (id, gid, batchid, batchid_old, batch_no, prod_date, end_date,
                           unit_mult, price, amount, scflag) VALUES
  (1, 1001, 11, 0, '230501', '2023-05-01', '2026-04-30', 1, 12.5000, 2, 0),
  (1, 1002, 21, 0, '230812', '2023-08-12', '2025-08-11', 1, 18.0000, 1, NULL),
  (1, 1004, 41, 0, '240110', '2024-01-10', '2026-01-09', 1, 3.5000, 1, 0),
  (2, 1003, 31, 0, '231101', NULL, '2026-12-31', 10, 0.8000, 5, 0),
  (2, 1001, 12, 11, '230501', '2023-05-01', '2026-04-30', 1, 12.5000, -1, 0),
  (3, 1002, 22, 21, '230812', '2023-08-12', '2025-08-11', 1, 18.0000, -1, 0);
INSERT INTO td_return_sale (returnnum, salenum) VALUES (3, 1);

INSERT INTO td_pd_header (id, num, uid, state, writedate, memo, auditman, writeman, pdfs, okc)
VALUES (1, CONCAT('PD', DATE_FORMAT(CURDATE(), '%Y%m%d'), '001'), 1, 1,
        CURDATE() + INTERVAL 17 HOUR, '日常盘点', '张医生', '张医生', '抽盘', 0);
INSERT INTO td_pd_detail (id, gid, batchid, stock_amt, check_amt, inprice, memo) VALUES
  (1, 1001, 11, 10, 12, 8.2000, ''), (1, 1002, 21, 5, 4, 11.0000, NULL);
INSERT INTO td_in_head (id, num, uid, state, upnum, prov_uid, fphm, auditdate, writedate,
                        writeman) VALUES
  (1, CONCAT('CG', DATE_FORMAT(CURDATE(), '%Y%m%d'), '001'), 1, 1, 'SH001', 1, 'FP00012345',
   CURDATE() + INTERVAL 14 HOUR, CURDATE() + INTERVAL 13 HOUR, '张医生');
INSERT INTO td_in_voice (id, gid, batchid, batch_no, prod_date, end_date, tax_price, amount,
                         memo) VALUES
  (1, 1001, 13, '240501', '2024-05-01', '2027-04-30', 8.3000, 50, ''),
  (1, 1003, 33, '240520', '2024-05-20', '2027-05-19', 0.0000, 100, NULL);
INSERT INTO td_inback_head (id, num, uid, state, prov_uid, fphm, auditdate, writedate,
                            auditman) VALUES
  (1, CONCAT('TH', DATE_FORMAT(CURDATE(), '%Y%m%d'), '001'), 1, 1, 1, '',
   CURDATE() + INTERVAL 15 HOUR, CURDATE() + INTERVAL 15 HOUR, '张医生');
INSERT INTO td_inback_detail (id, gid, batchid, batch_no, prod_date, end_date, price, amount,
                              note) VALUES
  (1, 1002, 21, '230812', '2023-08-12', '2025-08-11', 11.0000, 2, NULL);

CREATE TABLE yb_jxcgl(`hoscode` varchar(20) not null,`hosname` varchar(100),`cshsj` datetime,
  `cshzt` int,`cshpddh` varchar(30),`orgid` int not null,`uid` int not null,`pdid` bigint,
  primary key (`uid`));
INSERT INTO yb_jxcgl VALUES ('H33010500001', '康宁诊所', CURDATE() - INTERVAL 1 DAY, 1, '', 1, 1, 0);

-- The insurance drug catalogue and the code lists of the matching screen.
INSERT INTO 药品目录KA02 (药品编码, 中文名称, 剂型, 药品生产厂家, 规格, 药品通用名, 药品商品名,
                         转换比, 变更日期, 药品剂型, 收费类别, 药品等级, 使用频次, 用法,
                         最小剂量单位, 拼音简码) VALUES
  ('XM01AEQ047E001010100142', '布洛芬缓释胶囊', '胶囊剂', '中美天津史克制药有限公司', '0.3g*20粒',
   '布洛芬', '芬必得', '20', '2024-07-01', '缓释胶囊', '11', '1', '2', '口服', '粒', 'BLFHSJN'),
  ('XM01AEQ047E001010100288', '布洛芬缓释胶囊', '胶囊剂', '浙江医药股份有限公司', '0.3g*10粒',
   '布洛芬', '', '10', '2024-07-01', '缓释胶囊', '11', '1', '2', '口服', '粒', 'BLFHSJN'),
  ('XJ01CAA040A001010100483', '阿莫西林胶囊', '胶囊剂', '华北制药股份有限公司', '0.25g*24粒',
   '阿莫西林', '', '24', '2024-05-01', '胶囊', '11', '1', '3', '口服', '粒', 'AMXLJN'),
  ('ZA01AAG0123010', '感冒灵颗粒', '颗粒剂', '华润三九医药股份有限公司', '10g*9袋',
   '感冒灵', '', '9', '2024-03-01', '颗粒', '', '2', '3', '冲服', '袋', 'GMLKL');
INSERT INTO yb_dmzd (dmlb, dmsb, dmmc) VALUES
  ('AKA063', '11', '西药'), ('AKA063', '12', '中成药'), ('AKA063', '13', '中草药'),
  ('AKA065', '1', '甲类'), ('AKA065', '2', '乙类'), ('AKA065', '3', '丙类');
INSERT INTO tc_position (id, cname, state) VALUES
  (1, '片剂', 3), (2, '胶囊剂', 3), (3, '颗粒剂', 3),
  (31, '每日一次#qd', 23), (32, '每日两次#bid', 23), (33, '每日三次#tid', 23);
-- Goods categories with their catalogue classes, the catalogue classes
-- of the code dictionary: what the console's matching tab lists and uploads.
INSERT INTO tc_matecodestru (code, note, list_type, orgid) VALUES
  ('01', '西药', '101', 0), ('02', '中成药', '101', 0), ('03', '医用耗材', '', 0);
UPDATE tr_matecode SET usertype = '01', model = 2, prod_area = '河北石家庄' WHERE gid = 1001;
UPDATE tr_matecode SET usertype = '01', model = 2, prod_area = '天津' WHERE gid = 1002;
UPDATE tr_matecode SET usertype = '03', prod_area = '广东深圳' WHERE gid = 1003;
UPDATE tr_matecode SET usertype = '01', model = 1 WHERE gid = 1004;
INSERT INTO yb_dmzd_new (dmlb, dmsb, dmmc, state) VALUES
  ('list_type', '101', '西药中成药', 1), ('list_type', '102', '中药饮片', 1),
  ('list_type', '301', '医用耗材', 1);
