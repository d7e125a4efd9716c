-- The demo clinic's disease catalogue and its own diseases, and the unit's prices beside the
-- payment limits of the merged catalogue: what the disease catalogue and the payment-price
-- screens show.
INSERT INTO ka06_new (`疾病编码`, `疾病名称`, `病种标识码`, `开始时间`, `拼音码`, `五笔码`, `有效标志`, `备注`) VALUES
  ('J00.x00', '急性鼻咽炎', '1', '2020-01-01', 'JXBYY', 'QNTK', '1', ''),
  ('J06.900', '急性上呼吸道感染', '1', '2020-01-01', 'JXSHXDGR', 'QHTR', '1', ''),
  ('J20.900', '急性支气管炎', '1', '2020-01-01', 'JXZQGY', 'QFRT', '1', ''),
  ('I10.x00', '原发性高血压', '1', '2020-01-01', 'YFXGXY', 'DNYD', '1', ''),
  ('E11.900', '2型糖尿病', '1', '2020-01-01', 'XTNB', 'GOIU', '1', ''),
  ('K29.700', '胃炎', '1', '2020-01-01', 'WY', 'LEOO', '1', ''),
  ('M54.500', '腰痛', '1', '2020-01-01', 'YT', 'ESUC', '1', ''),
  ('A01.03.01', '感冒病', '2', '2020-01-01', 'GMB', 'DJUG', '1', '中医病名'),
  ('A04.01.01', '风寒束表证', '3', '2020-01-01', 'FHSBZ', 'MPGG', '1', '中医证候'),
  ('B02.900', '带状疱疹', '1', '2020-01-01', 'DZPZ', 'GUUU', '0', '已停用');
INSERT INTO ka06_bd_new (`疾病编码`, `疾病名称`, `病种标识码`, `开始时间`, `拼音码`, `五笔码`, `有效标志`, orgid, editdate)
SELECT `疾病编码`, `疾病名称`, `病种标识码`, `开始时间`, `拼音码`, `五笔码`, '1', 1, NOW()
FROM ka06_new WHERE `疾病编码` IN ('J00.x00', 'J06.900', 'I10.x00');

UPDATE tr_matecode SET quoteprice = 12.50, costprice = 8.20 WHERE gid = 1001;
UPDATE tr_matecode SET quoteprice = 18.00, costprice = 11.00 WHERE gid = 1002;
UPDATE tr_matecode SET quoteprice = 0.80, costprice = 0.35 WHERE gid = 1003;
INSERT INTO tr_matedepo (orgid, uid, gid, quoteprice, min_outprice, xstc, area, state) VALUES
  (1, 1, 1001, 12.50, 12.00, 0.50, '', 1), (1, 1, 1002, 18.00, 17.50, 0, '', 1),
  (1, 1, 1003, 0.80, 0.80, 0, '', 1);
INSERT INTO yb_ybml (hilist_code, hilist_name, hilist_pric_uplmt_amt, vali_flag) VALUES
  ('XJ01CAA040A001010100483', '阿莫西林胶囊', 11.20, '1'),
  ('XM01AEB047E001010100142', '布洛芬缓释胶囊', 19.60, '1'),
  ('C14030101000000000000', '', 0, '1')
ON DUPLICATE KEY UPDATE hilist_pric_uplmt_amt = VALUES(hilist_pric_uplmt_amt),
  hilist_name = VALUES(hilist_name);
