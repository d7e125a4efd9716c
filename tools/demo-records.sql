-- The demo clinic's departments, licensed practitioners and a visit of today with an
-- examination, a laboratory test and a drug, settled by the voucher settlement of 王小明.
INSERT INTO tr_unit (uid, orgid, uname, note, state, inner_type, linkman, phone, writedate,
                     postcode, dr_psncnt, phar_psncnt, nurs_psncnt, tecn_psncnt) VALUES
  (11, 1, '内科', 'A03', 1, 1, '钱主任', '0571-88880001', '2015-06-01 00:00:00', '310000', 4, 1, 6, 2),
  (12, 1, '中医科', 'A50', 1, 1, NULL, NULL, '2016-09-15 00:00:00', '310000', 2, 1, 1, 0),
  (13, 1, '口腔科', 'A12', 1, 1, '孙医生', '0571-88880003', '2018-01-10 00:00:00', '310000', 1, 0, 1, 1),
  (14, 1, '儿科', 'A07', 1, 1, '周医生', '0571-88880004', '2019-05-20 00:00:00', '310000', 2, 0, 2, 0),
  (15, 1, '全科医疗科', 'A02', 1, 1, '吴医生', '0571-88880005', '2020-03-03 00:00:00', '310000', 3, 1, 2, 1);
UPDATE tr_person SET school = 'D330105000001', state = 1, is_licensed = 1 WHERE pid = 1;
INSERT INTO tr_person (pid, work_no, pname, uid, orgid, school, state, is_licensed) VALUES
  (2, '002', '李医生', 11, 1, 'D330105000002', 1, 1),
  (3, '003', '陈护士', 11, 1, 'N330105000003', 1, 0)
  -- 李医生 is already the goods documents' practitioner: now of the internal medicine.
  ON DUPLICATE KEY UPDATE uid = VALUES(uid), school = VALUES(school), state = VALUES(state),
    is_licensed = VALUES(is_licensed);
INSERT INTO tr_member (cardno, address, mobile, sr, sex, profession, certif, certif_no, ybcard) VALUES
  ('BL0001', '杭州市西湖区文三路1号', '13800000001', 35, '1', '17', '01', '330105199001011234', '');
INSERT INTO out_clinicinfo (jiuzhenid, jiuzhenrq, binglihao, xingming, keshibm, yishengbm, uid,
                            YZBZ, bingrenLB, BL, CF, JY, xm) VALUES
  ('MZ0001', NOW(), 'BL0001', '王小明', 11, 2, 1, 1, 1, 0, 1, 0, 0);
INSERT INTO out_patientinfo (jiuzhenid, JiuZhenRQ, xbs, tw, mb, hx, ssy, szy, tgjc, yz, jbms,
                             jbbm, ba) VALUES
  ('MZ0001', NOW(), '咳嗽三天', '37.8', '88', '18', '120', '80', '咽部充血', '多饮水',
   '发热伴咳嗽', 'J06.900', '既往体健');
INSERT INTO out_recipe (jiuzhenid, chufanglh, chufangrq, yishengbm, keshibm, JieSuanBZ, note) VALUES
  ('MZ0001', 1, NOW(), 2, 11, 1, '急性上呼吸道感染');
INSERT INTO out_recipedetail (jiuzhenid, chufanglh, hesuanbm, ybcode, yaoming, yaopinid, jine) VALUES
  ('MZ0001', 1, '23', '002301000010000', '胸部正位片', 'JC001', 120.00),
  ('MZ0001', 1, '22', '002501010010000', '血常规', 'JY001', 18.00),
  ('MZ0001', 1, '11', 'XJ01CAA040E001', '阿莫西林胶囊', 'G001', 24.60);
UPDATE td_sale_head SET jiuzhenid = 'MZ0001' WHERE id = 1;
UPDATE yb_mzjs_gjpt SET zxlsh = mdtrt_id WHERE jslsh = 'JS0001';
-- The record editor: 王小明's patient file and health file, today's visit with the doctor's
-- name, the diagnoses the editor offers, and printed reports sent to the printer.
UPDATE tr_member SET uname = '王小明', LXRXM = '王大明', members = '33000000000000001',
  dwname = '杭州某公司', LXDHLBDM = '01' WHERE cardno = 'BL0001';
INSERT INTO tr_health (cardno, binglihao, orgid, ABO, RH, GMS, JWS)
  VALUES ('BL0001', 'BL0001', 1, '1', '2', '青霉素', '无');
UPDATE out_patientinfo SET binglihao = 'BL0001', ysxm = '张医生',
  jbbm = 'J06.900,急性上呼吸道感染;' WHERE jiuzhenid = 'MZ0001';
INSERT INTO yb_dmzd_new (dmlb, dmsb, dmmc, state) VALUES
  ('mrg_stas', '10', '未婚', 1), ('mrg_stas', '20', '已婚', 1), ('mrg_stas', '90', '未说明', 1);
INSERT INTO ka06_new (`疾病编码`, `疾病名称`, `病种标识码`, `拼音码`, `开始时间`) VALUES
  ('J06.900', '急性上呼吸道感染', '1', 'JXSHXDGR', '2020-01-01'),
  ('J02.900', '急性咽炎', '1', 'JXYY', '2020-01-01'),
  ('R50.900', '发热', '1', 'FR', '2020-01-01'),
  ('R05.x00', '咳嗽', '1', 'KS', '2020-01-01'),
  ('A01.01', '感冒病', '2', 'GMB', '2020-01-01');
INSERT INTO tp_flowpara (id, value, orgid, isdisplay, name) VALUES (21, 1, 1, 1, '打印输出方式');

-- Data elements the record texts may carry, and the values offered for the allergy history.
INSERT INTO dict_ElemenItem (ElementName, ElementCode, vDeUnit) VALUES
  ('{体温}', 'N', '度'), ('{过敏史}', 'MS', ''), ('{体检}', 'S', ''), ('{就诊日期}', 'D', ''),
  ('{牙位}', 'YW', ''), ('{月经}', 'YJ', '');
INSERT INTO dict_erm (GJZ, note, py) VALUES
  ('{过敏史}', '青霉素', 'QMS'), ('{过敏史}', '头孢', 'TB'), ('{过敏史}', '磺胺', 'HA'),
  ('{体检}', '未见异常', 'WJYC');
