-- Base tables of a new ringmate database (SQL dialect 1, no character set: text columns
-- hold Shift-JIS bytes, so every width is in bytes and a full-width character takes two).
-- The schema upgrade run at every start adds the rest (support records, ports, indexes ...).
-- One statement per ";" at the end of a line.

CREATE GENERATOR SEQ_LOG_NO;
CREATE GENERATOR SEQ_CUST_NO;

-- Call history.
CREATE TABLE LOG (
  LOG_NO     INTEGER NOT NULL,
  DT_FROM    TIMESTAMP,
  TEL_NO     VARCHAR(30),
  TEL_TYPE   VARCHAR(10),
  DT_TO      TIMESTAMP,
  TEL_TERM   VARCHAR(10),
  TEL_MEMO   VARCHAR(4000),
  TEL_TIME   DOUBLE PRECISION,
  PORT_NO    INTEGER,
  CONSTRAINT PK_LOG PRIMARY KEY (LOG_NO)
);

-- Phone book: the name and reading are as wide as the customer's.
CREATE TABLE TELS (
  TEL_NO        VARCHAR(30) NOT NULL,
  CUST_TEL_NON  VARCHAR(30),
  CALLER        VARCHAR(100),
  READ_NAME     VARCHAR(100),
  UPDT          TIMESTAMP,
  CONSTRAINT PK_TELS PRIMARY KEY (TEL_NO)
);

CREATE TABLE CUSTOMER (
  CUST_NO       INTEGER NOT NULL,
  CUST_NAME     VARCHAR(100),
  CUST_KANA     VARCHAR(100),
  BIRTH_DT      TIMESTAMP,
  SEX           SMALLINT,
  CUST_TEL      VARCHAR(30),
  CUST_TEL_NON  VARCHAR(30),
  FAX_NO        VARCHAR(30),
  FAX_NO_NON    VARCHAR(30),
  ZIP_CD        VARCHAR(16),
  ADDRESS       VARCHAR(200),
  MAP_URL       VARCHAR(600),
  EMAIL         VARCHAR(100),
  HP_URL        VARCHAR(200),
  USERID        VARCHAR(8),
  OTHERS        BLOB SUB_TYPE 1,
  OPTION_01     VARCHAR(100),
  OPTION_02     VARCHAR(100),
  OPTION_03     VARCHAR(100),
  OPTION_04     VARCHAR(100),
  OPTION_05     VARCHAR(100),
  OPTION_06     VARCHAR(100),
  OPTION_07     VARCHAR(100),
  OPTION_08     VARCHAR(100),
  OPTION_09     VARCHAR(100),
  OPTION_10     VARCHAR(100),
  OPTION_11     VARCHAR(100),
  OPTION_12     VARCHAR(100),
  OPTION_13     VARCHAR(100),
  OPTION_14     VARCHAR(100),
  OPTION_15     VARCHAR(100),
  OPTION_16     VARCHAR(100),
  OPTION_17     VARCHAR(100),
  OPTION_18     VARCHAR(100),
  OPTION_19     VARCHAR(100),
  OPTION_20     VARCHAR(100),
  AVATER        BLOB,
  DEL_DT        TIMESTAMP,
  UPDT          TIMESTAMP,
  CONSTRAINT PK_CUSTOMER PRIMARY KEY (CUST_NO)
);

-- Every incoming call looks its number up among the customers' representative numbers.
CREATE INDEX IDX_CUSTOMER_CUST_TEL_NON ON CUSTOMER (CUST_TEL_NON);

-- Users. PASSWD holds a salted password hash (Argon2id in its encoded form).
CREATE TABLE USER_M (
  USERID   VARCHAR(8) NOT NULL,
  USERNM   VARCHAR(20),
  PASSWD   VARCHAR(128),
  AUTH     INTEGER,
  LISTID   VARCHAR(8),
  FROMDT   TIMESTAMP,
  TODT     TIMESTAMP,
  DEL_DT   TIMESTAMP,
  UPDT     TIMESTAMP,
  CONSTRAINT PK_USER_M PRIMARY KEY (USERID)
);

-- External-program links.
CREATE TABLE INTERFACE (
  IF_NO        INTEGER NOT NULL,
  IF_NAME      VARCHAR(64),
  IF_TYPE      VARCHAR(3) NOT NULL,
  EXEC_PATH    VARCHAR(128),
  TEXT_PATH    VARCHAR(128),
  COMMAND      VARCHAR(128),
  CAPTION      VARCHAR(128),
  START_REQ    INTEGER,
  END_REQ      INTEGER,
  EVERY_CLOSE  CHAR(1),
  UPDT         TIMESTAMP,
  CONSTRAINT PK_INTERFACE PRIMARY KEY (IF_NO)
);

-- Definitions of the twenty supplementary customer fields.
CREATE TABLE OPTION_M (
  OPTION_ID   INTEGER NOT NULL,
  DESP_NAME   VARCHAR(40),
  FIELD_TYPE  CHAR(1),
  LIST_NO     INTEGER,
  DEL_DT      TIMESTAMP,
  CONSTRAINT PK_OPTION_M PRIMARY KEY (OPTION_ID)
);

-- Work table of the call-totals print.
CREATE TABLE PRINT1 (
  TEL_NO  VARCHAR(30),
  CALLER  VARCHAR(100),
  TOTAL   INTEGER
);
