-- The provincial gateway's side of the demo clinic: the interface settings, today's settlements
-- recorded for the gateway (the cycle is set to the operator's open sign-in before the screens
-- run), and today's record front page, vital signs, examination and laboratory reports of
-- 王小明's visit MZ0001 and of a second visit whose front page lacks its history.
INSERT INTO yb_syspara_new (uid, scode, uname, DBVERSION) VALUES (1, 'H330105', '康宁诊所', 2.6)
  ON DUPLICATE KEY UPDATE scode = VALUES(scode);
INSERT INTO YB_MZJS_NEW (HOSCODE, GRBH, JZLSH, NUM, JYLX, YYLSH, ZXLSH, YLFZE, YBJJZF, XJZF,
                         JSRQ2, YWZQH, JSLSH, YLLB, TFBZ) VALUES
  ('H330105', '33000000000000001', 'MZ0001', 'FP0001', 1, 'SY0001', 'ZX0001', 162.60, 130.08,
   32.52, NOW(), '', 'SJ0001', '11', 0),
  ('H330105', '33000000000000002', 'MZ0002', 'FP0002', 1, 'SY0002', 'ZX0002', 58.00, 46.40,
   11.60, NOW(), '', 'SJ0002', '11', 0);
INSERT INTO kc22_new (yylsh, jzlsh, sflb, ybcode, comname, kfsl, kfdj, je) VALUES
  ('SY0001', 'MZ0001', '11', 'XJ01CAA040E001', '阿莫西林胶囊', 1, 24.60, 24.60),
  ('SY0001', 'MZ0001', '23', '002301000010000', '胸部正位片', 1, 120.00, 120.00),
  ('SY0001', 'MZ0001', '22', '002501010010000', '血常规', 1, 18.00, 18.00),
  ('SY0002', 'MZ0002', '11', 'XJ01CAA040E001', '阿莫西林胶囊', 2, 29.00, 58.00);

INSERT INTO out_basy (`就诊流水号`, `病案号`, `个人编号`, `姓名`, `性别`, `出生日期`,
                      `身份证号`, `医疗机构编码`, `医疗机构名称`, `入院时间`, `出院时间`,
                      `入院诊断编码`, `入院诊断名称`, `出院诊断编码`, `医师服务编码`, `医师姓名`)
VALUES
  ('MZ0001', 'BA0001', '33000000000000001', '王小明', '1', '1990-01-01', '330105199001011234',
   'H330105', '康宁诊所', NOW(), NOW(), 'J06.900', '急性上呼吸道感染', 'J06.900',
   'D330105000001', '张医生'),
  ('MZ0002', 'BA0002', '33000000000000002', '李华', '2', '1985-05-05', '330105198505051234',
   'H330105', '康宁诊所', NOW(), NOW(), 'J02.900', '急性咽炎', 'J02.900', 'D330105000001',
   '张医生');
UPDATE out_basy SET `现病史` = '' WHERE `就诊流水号` = 'MZ0002';
INSERT INTO out_smtz VALUES
  ('MZ0001', '1', '33000000000000001', 'H330105', 'MZ0001', NOW(), NOW(), NOW(), '120', '80',
   '37.8', '88', '18', '65');
INSERT INTO yb_dmzd_new (dmlb, dmsb, dmmc, state, cksx, ckxx, memo) VALUES
  ('0126', '01', '胸部', 1, NULL, NULL, NULL), ('0126', '02', '腹部', 1, NULL, NULL, NULL),
  ('0125', '0', '正常', 1, NULL, NULL, NULL), ('0125', '1', '异常', 1, NULL, NULL, NULL),
  ('0130', '0101', '白细胞', 1, '10.0', '4.0', '10^9/L'),
  ('0130', '0102', '红细胞', 1, '5.5', '3.5', '10^12/L');
INSERT INTO out_jcd (`就诊流水号`, `检查单号`, `姓名`, `个人编号`, `医疗机构编码`, `门诊号`,
                     `诊断编码`, `医院收费项目编码`, `医院收费项目名称`, `中心收费项目编码`,
                     `中心收费项目名称`, `科室编码`, `医师服务编码`, `医师姓名`, `检查日期`, jsrq2)
VALUES ('MZ0001', 'JC0001', '王小明', '33000000000000001', 'H330105', 'MZ0001', 'J06.900',
        'JC001', '胸部正位片', '002301000010000', '胸部正位片', 'A03', 'D330105000001', '张医生',
        NOW(), NOW());
INSERT INTO out_jcbgd (jiuzhenid, mxxh, bgrq, jcbw, bgjg, ycts, scflag) VALUES
  ('MZ0001', 'JC0001', NOW(), '01', '双肺纹理增粗，未见实变影', '1', 0);
INSERT INTO out_jyd (`就诊流水号`, `检查单号`, `姓名`, `个人编号`, `医疗机构编码`, `诊断编码`,
                     `诊断名称`, `医院收费项目名称`, `中心收费项目编码`, `科室编码`,
                     `医师服务编码`, `医师姓名`, `检查日期`, `标本代码`, `标本名称`, jsrq2) VALUES
  ('MZ0001', 'JY0001', '王小明', '33000000000000001', 'H330105', 'J06.900', '急性上呼吸道感染',
   '血常规', '002501010010000', 'A03', 'D330105000001', '张医生', NOW(), '01', '血液', NOW()),
  ('MZ0002', 'JY0002', '李华', '33000000000000002', 'H330105', 'J02.900', '急性咽炎', '血常规',
   '002501010010000', 'A03', 'D330105000001', '张医生', NOW(), '01', '血液', NOW());
INSERT INTO out_jybgd (jiuzhenid, mxxh, bgrq, scflag1, scflag2) VALUES
  ('MZ0001', 'JY0001', NOW(), 0, 0);
INSERT INTO out_jymx (jiuzhenid, mxxh, jylsh, jybm, jymc, jyjg, ycts, scflag) VALUES
  ('MZ0001', 'JY0001', '1', '0101', '白细胞', '11.2', '1', 0),
  ('MZ0001', 'JY0001', '2', '0102', '红细胞', '4.8', '0', 0);
