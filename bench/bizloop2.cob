       IDENTIFICATION DIVISION.
       PROGRAM-ID. BIZLOOP2.
      * The second loop of the interpreter benchmark: 2,000,000 items,
      * each a display subscript stepped over a table of quantities and
      * of words, a PERFORM VARYING with a binary subscript and a nested
      * IF over the quantities, a STRING of two words and two INSPECTs.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 I          PIC 9(9) COMP-3 VALUE 0.
       01 N          PIC 9(9) COMP-3 VALUE 2000000.
       01 DSUB       PIC 99 VALUE 0.
       01 BSUB       PIC 9(4) COMP VALUE 0.
       01 QTY-AREA.
          05 QTY     PIC 9(5) OCCURS 5 TIMES.
       01 WORD-AREA  PIC X(20) VALUE "ABCABACBCCABAXBCBBBA".
       01 WORD-TAB   REDEFINES WORD-AREA.
          05 WORD    PIC X(4) OCCURS 5 TIMES.
       01 TEXT-LINE  PIC X(12).
       01 SUM-QTY    PIC 9(13) COMP-3 VALUE 0.
       01 HITS       PIC 9(9) COMP-3 VALUE 0.
       01 A-COUNT    PIC 9(9) COMP-3 VALUE 0.
       01 X-COUNT    PIC 9(9) COMP-3 VALUE 0.
       01 RESULT-LINE.
          05 FILLER  PIC X(4) VALUE "SUM ".
          05 R-SUM   PIC 9(13).
          05 FILLER  PIC X(6) VALUE " HITS ".
          05 R-HITS  PIC 9(9).
          05 FILLER  PIC X(3) VALUE " A ".
          05 R-A     PIC 9(9).
          05 FILLER  PIC X(3) VALUE " X ".
          05 R-X     PIC 9(9).
       PROCEDURE DIVISION.
       MAIN-PARA.
           MOVE ZEROES TO QTY-AREA
           PERFORM VARYING I FROM 1 BY 1 UNTIL I > N
               PERFORM ONE-ITEM
           END-PERFORM
           MOVE SUM-QTY TO R-SUM
           MOVE HITS TO R-HITS
           MOVE A-COUNT TO R-A
           MOVE X-COUNT TO R-X
           DISPLAY RESULT-LINE
           STOP RUN.
       ONE-ITEM.
           ADD 1 TO DSUB
           IF DSUB > 5
               MOVE 1 TO DSUB
           END-IF
           ADD DSUB TO QTY (DSUB)
           IF QTY (DSUB) > 9000
               MOVE 0 TO QTY (DSUB)
           END-IF
           PERFORM VARYING BSUB FROM 1 BY 1 UNTIL BSUB > 5
               IF QTY (BSUB) > 500
                   IF QTY (BSUB) < 2000
                       ADD 1 TO HITS
                   ELSE
                       ADD QTY (BSUB) TO SUM-QTY
                   END-IF
               END-IF
           END-PERFORM
           MOVE SPACES TO TEXT-LINE
           STRING WORD (DSUB) DELIMITED BY "C"
                  "-" DELIMITED BY SIZE
                  WORD (DSUB) DELIMITED BY SIZE
                  INTO TEXT-LINE
           INSPECT TEXT-LINE TALLYING A-COUNT FOR ALL "A"
           INSPECT TEXT-LINE REPLACING ALL "B" BY "X"
           INSPECT TEXT-LINE TALLYING X-COUNT FOR ALL "X".
