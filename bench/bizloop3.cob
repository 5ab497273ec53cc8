       IDENTIFICATION DIVISION.
       PROGRAM-ID. BIZLOOP3.
      * The third loop of the interpreter benchmark: 2,000,000 items,
      * each a DIVIDE ... GIVING ... REMAINDER of a sign-separate
      * balance (negative remainders among them), a DIVIDE ... ROUNDED,
      * a MULTIPLY whose ON SIZE ERROR is taken on some items, an
      * EVALUATE over a remainder code, a reference modification at a
      * position held in an item, a COMPUTE whose product of two
      * 16-digit items has 30 digits, and a COMP-2 accumulator.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 I          PIC 9(9) COMP-3 VALUE 0.
       01 N          PIC 9(9) COMP-3 VALUE 2000000.
       01 QTY        PIC 9(5) VALUE 0.
       01 AMT        PIC S9(5)V99 COMP-3 VALUE 0.
       01 BAL        PIC S9(7)V99 SIGN TRAILING SEPARATE VALUE 0.
       01 Q7         PIC S9(7) COMP-3 VALUE 0.
       01 R7         PIC S9V99 COMP-3 VALUE 0.
       01 AVG        PIC S9(5)V99 COMP-3 VALUE 0.
       01 SMALL      PIC 9(3) COMP-3 VALUE 0.
       01 Q4         PIC 9(5) COMP-3 VALUE 0.
       01 CODE-R     PIC 9 VALUE 0.
       01 START-AT   PIC 99 VALUE 1.
       01 LEN        PIC 99 VALUE 3.
       01 TEXT-AREA  PIC X(16) VALUE "ABCDBCDACDABDABC".
       01 A16        PIC 9(8)V9(8) VALUE 12345678.12345678.
       01 B16        PIC 9V9(15) VALUE 1.234567890123456.
       01 P          PIC 9(10)V9(4) COMP-3 VALUE 0.
       01 FACC       COMP-2 VALUE 0.
       01 SUMR       PIC S9(9)V99 COMP-3 VALUE 0.
       01 SUMAVG     PIC S9(9)V99 COMP-3 VALUE 0.
       01 SUMSMALL   PIC 9(10) COMP-3 VALUE 0.
       01 SUMP       PIC 9(14)V9(4) COMP-3 VALUE 0.
       01 ERRS       PIC 9(9) COMP-3 VALUE 0.
       01 CNT0       PIC 9(9) COMP-3 VALUE 0.
       01 CNT1       PIC 9(9) COMP-3 VALUE 0.
       01 CNT2       PIC 9(9) COMP-3 VALUE 0.
       01 CNT3       PIC 9(9) COMP-3 VALUE 0.
       01 ABHITS     PIC 9(9) COMP-3 VALUE 0.
       01 RESULT-LINE.
          05 FILLER  PIC X(2) VALUE "R ".
          05 R-R     PIC S9(9)V99 SIGN TRAILING SEPARATE.
          05 FILLER  PIC X(3) VALUE " A ".
          05 R-AVG   PIC S9(9)V99 SIGN TRAILING SEPARATE.
          05 FILLER  PIC X(3) VALUE " S ".
          05 R-SMALL PIC 9(10).
          05 FILLER  PIC X(3) VALUE " P ".
          05 R-P     PIC 9(14)V9(4).
          05 FILLER  PIC X(3) VALUE " F ".
          05 R-F     PIC 9(12).
          05 FILLER  PIC X(3) VALUE " E ".
          05 R-ERRS  PIC 9(9).
          05 FILLER  PIC X(3) VALUE " C ".
          05 R-C0    PIC 9(9).
          05 FILLER  PIC X VALUE " ".
          05 R-C1    PIC 9(9).
          05 FILLER  PIC X VALUE " ".
          05 R-C2    PIC 9(9).
          05 FILLER  PIC X VALUE " ".
          05 R-C3    PIC 9(9).
          05 FILLER  PIC X(3) VALUE " H ".
          05 R-AB    PIC 9(9).
          05 FILLER  PIC X VALUE " ".
          05 R-OUT   PIC X(4).
          05 FILLER  PIC X VALUE " ".
          05 R-BAL   PIC S9(7)V99 SIGN TRAILING SEPARATE.
       PROCEDURE DIVISION.
       MAIN-PARA.
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > N
               PERFORM ONE-ITEM
           END-PERFORM
           MOVE SUMR TO R-R
           MOVE SUMAVG TO R-AVG
           MOVE SUMSMALL TO R-SMALL
           MOVE SUMP TO R-P
           MOVE FACC TO R-F
           MOVE ERRS TO R-ERRS
           MOVE CNT0 TO R-C0
           MOVE CNT1 TO R-C1
           MOVE CNT2 TO R-C2
           MOVE CNT3 TO R-C3
           MOVE ABHITS TO R-AB
           MOVE BAL TO R-BAL
           DISPLAY RESULT-LINE
           STOP RUN.
       ONE-ITEM.
           ADD 1 TO QTY
           IF QTY > 99
               MOVE 1 TO QTY
           END-IF
           COMPUTE AMT = QTY * 1.25 - 50
           ADD AMT TO BAL
           IF BAL > 100000
               SUBTRACT 200000 FROM BAL
           END-IF
           DIVIDE BAL BY 7 GIVING Q7 REMAINDER R7
           ADD R7 TO SUMR
           DIVIDE AMT BY 3 GIVING AVG ROUNDED
           ADD AVG TO SUMAVG
           MULTIPLY QTY BY 13 GIVING SMALL
               ON SIZE ERROR ADD 1 TO ERRS
           END-MULTIPLY
           ADD SMALL TO SUMSMALL
           DIVIDE QTY BY 4 GIVING Q4 REMAINDER CODE-R
           EVALUATE CODE-R
               WHEN 0 ADD 1 TO CNT0
               WHEN 1 ADD QTY TO CNT1
               WHEN 2 ADD Q4 TO CNT2
               WHEN OTHER ADD 3 TO CNT3
           END-EVALUATE
           COMPUTE START-AT = CODE-R * 4 + 1
           IF TEXT-AREA (START-AT:2) = "AB"
               ADD 1 TO ABHITS
           END-IF
           MOVE TEXT-AREA (START-AT:LEN) TO R-OUT
           ADD 1.00000001 TO A16
           COMPUTE P = A16 * B16
           ADD P TO SUMP
           ADD QTY TO FACC.
