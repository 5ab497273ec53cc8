      * The loop of bench/natloop.cas in COBOL: binary counters and
      * COMP-5 work items, a table walked by a binary subscript, packed
      * additions and a binary compare; one checksum line.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. NATLOOP.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01 N4    PIC S9(9) COMP-5 VALUE 0.
       01 K4    PIC S9(9) COMP-5 VALUE 0.
       01 TBL.
          05 T  PIC S9(9) COMP-5 OCCURS 10 TIMES.
       01 CUR   PIC S9(9) COMP-5 VALUE 0.
       01 A     PIC S9(9) COMP-5 VALUE 0.
       01 HITS  PIC S9(9) COMP-5 VALUE 0.
       01 FIVE  PIC S9(9) COMP-5 VALUE 5.
       01 PACK  PIC S9(15) COMP-3 VALUE 0.
       01 PINC  PIC S9(3) COMP-3 VALUE 7.
       01 OUTA  PIC 9(9).
       01 OUTP  PIC 9(9).
       01 OUTH  PIC 9(9).
       PROCEDURE DIVISION.
           PERFORM VARYING K4 FROM 1 BY 1 UNTIL K4 > 10
              MOVE K4 TO T (K4)
           END-PERFORM
           PERFORM UNTIL N4 >= 8000000
              PERFORM VARYING K4 FROM 1 BY 1 UNTIL K4 > 10
                 MOVE T (K4) TO CUR
                 ADD CUR TO A
              END-PERFORM
              ADD PINC TO PACK
              IF CUR > FIVE
                 ADD 1 TO HITS
              END-IF
              ADD 1 TO N4
           END-PERFORM
           MOVE A TO OUTA
           MOVE PACK TO OUTP
           MOVE HITS TO OUTH
           DISPLAY "A " OUTA " P " OUTP " H " OUTH
           STOP RUN.
