-- The previous version's database: Stat_tmp with its sums BAR, AR and ERT in 32-bit
-- integers and a row a run left behind; a partner to recognise it by.
DROP TABLE Stat_tmp;
CREATE TABLE Stat_tmp (SZOV VARCHAR(30) COLLATE Hungarian_CS_AS, TAR INTEGER, BAR INTEGER,
  AR INTEGER, ERT INTEGER, SZUR INTEGER);
CREATE INDEX SZOV ON Stat_tmp (SZOV);
INSERT INTO Stat_tmp VALUES ('100 - 200', 2, 300, 60, 360, 7);
INSERT INTO Partner (NEV, TIP) VALUES ('Régi Partner Bt', 'Vevő');
