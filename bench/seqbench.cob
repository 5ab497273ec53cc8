      * The line-sequential and relative benchmark at the COBOL level:
      * 1,000,000 report lines of 80 bytes written to a line-sequential
      * file and read back, then 200,000 relative records of 100 bytes
      * written by number and read back by number in a scattered order.
      * It prints one checksum line that every version of the program
      * must print: the counts, the sums of the amounts and the number of
      * statuses or numbers that were not as expected.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. SEQBENCH.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT LS-FILE ASSIGN TO "seqbench.txt"
               ORGANIZATION IS LINE SEQUENTIAL
               FILE STATUS IS FS.
           SELECT REL-FILE ASSIGN TO "seqbench.rel"
               ORGANIZATION IS RELATIVE
               ACCESS MODE IS RANDOM
               RELATIVE KEY IS RK
               FILE STATUS IS FS.
       DATA DIVISION.
       FILE SECTION.
       FD  LS-FILE.
       01  LS-REC.
           05 LS-NUM       PIC 9(9).
           05 LS-AMT       PIC 9(7)V99.
           05 LS-TEXT      PIC X(62).
       FD  REL-FILE.
       01  REL-REC.
           05 REL-NUM      PIC 9(9).
           05 REL-AMT      PIC 9(7)V99.
           05 REL-TEXT     PIC X(82).
       WORKING-STORAGE SECTION.
       01  FS              PIC XX.
       01  RK              PIC 9(9) VALUE 0.
       01  NL              PIC 9(9) COMP-3 VALUE 1000000.
       01  NR              PIC 9(9) COMP-3 VALUE 200000.
       01  I               PIC 9(9) COMP-3 VALUE 0.
       01  K               PIC 9(9) COMP-3 VALUE 0.
       01  Q               PIC 9(9) COMP-3 VALUE 0.
       01  R               PIC 9(9) COMP-3 VALUE 0.
       01  PROD            PIC 9(15) COMP-3 VALUE 0.
       01  CNT-L           PIC 9(9) COMP-3 VALUE 0.
       01  CNT-W           PIC 9(9) COMP-3 VALUE 0.
       01  CNT-K           PIC 9(9) COMP-3 VALUE 0.
       01  BAD             PIC 9(9) COMP-3 VALUE 0.
       01  SUM-L           PIC 9(13)V99 COMP-3 VALUE 0.
       01  SUM-K           PIC 9(13)V99 COMP-3 VALUE 0.
       01  OUT-LINE.
           05 FILLER       PIC X(11) VALUE "SEQBENCH L ".
           05 OUT-L        PIC 9(9).
           05 FILLER       PIC X(6) VALUE " SUML ".
           05 OUT-SUML     PIC Z,ZZZ,ZZZ,ZZ9.99.
           05 FILLER       PIC X(3) VALUE " W ".
           05 OUT-W        PIC 9(9).
           05 FILLER       PIC X(3) VALUE " K ".
           05 OUT-K        PIC 9(9).
           05 FILLER       PIC X(6) VALUE " SUMK ".
           05 OUT-SUMK     PIC Z,ZZZ,ZZZ,ZZ9.99.
           05 FILLER       PIC X(5) VALUE " BAD ".
           05 OUT-BAD      PIC 9(9).
       PROCEDURE DIVISION.
       MAIN-PARA.
           OPEN OUTPUT LS-FILE
           IF FS NOT = "00"
               ADD 1 TO BAD
           END-IF
           MOVE 0 TO I
           PERFORM WRITE-LINE NL TIMES
           CLOSE LS-FILE
           OPEN INPUT LS-FILE
           PERFORM READ-LINE UNTIL FS NOT = "00"
           IF FS NOT = "10"
               ADD 1 TO BAD
           END-IF
           CLOSE LS-FILE
           OPEN OUTPUT REL-FILE
           IF FS NOT = "00"
               ADD 1 TO BAD
           END-IF
           MOVE 0 TO I
           PERFORM WRITE-REL NR TIMES
           CLOSE REL-FILE
           OPEN INPUT REL-FILE
           MOVE 0 TO I
           PERFORM READ-REL NR TIMES
           CLOSE REL-FILE
           MOVE CNT-L TO OUT-L
           MOVE SUM-L TO OUT-SUML
           MOVE CNT-W TO OUT-W
           MOVE CNT-K TO OUT-K
           MOVE SUM-K TO OUT-SUMK
           MOVE BAD TO OUT-BAD
           DISPLAY OUT-LINE
           STOP RUN.
      * Line I (0 to NL - 1) has the number I + 1 and the amount
      * (I x 7331 mod 999,983) / 100.
       WRITE-LINE.
           ADD 1 TO I GIVING LS-NUM
           MULTIPLY I BY 7331 GIVING PROD
           DIVIDE PROD BY 999983 GIVING Q REMAINDER R
           DIVIDE R BY 100 GIVING LS-AMT
           MOVE "SEQBENCH REPORT LINE" TO LS-TEXT
           WRITE LS-REC
           IF FS NOT = "00"
               ADD 1 TO BAD
           END-IF
           ADD 1 TO I.
       READ-LINE.
           READ LS-FILE
               AT END CONTINUE
               NOT AT END
                   ADD 1 TO CNT-L
                   ADD LS-AMT TO SUM-L
                   IF LS-NUM NOT = CNT-L
                       ADD 1 TO BAD
                   END-IF
           END-READ.
      * Relative record I + 1 has the number I + 1 and the amount
      * (I x 7919 mod 999,983) / 100.
       WRITE-REL.
           ADD 1 TO I GIVING RK
           MOVE RK TO REL-NUM
           MULTIPLY I BY 7919 GIVING PROD
           DIVIDE PROD BY 999983 GIVING Q REMAINDER R
           DIVIDE R BY 100 GIVING REL-AMT
           MOVE "SEQBENCH RELATIVE RECORD" TO REL-TEXT
           WRITE REL-REC
               INVALID KEY ADD 1 TO BAD
               NOT INVALID KEY ADD 1 TO CNT-W
           END-WRITE
           ADD 1 TO I.
      * The reads take the numbers (I x 104729 mod NR) + 1.
       READ-REL.
           MULTIPLY I BY 104729 GIVING PROD
           DIVIDE PROD BY NR GIVING Q REMAINDER R
           ADD 1 TO R GIVING K
           MOVE K TO RK
           READ REL-FILE
               INVALID KEY ADD 1 TO BAD
               NOT INVALID KEY
                   ADD 1 TO CNT-K
                   ADD REL-AMT TO SUM-K
                   IF REL-NUM NOT = K
                       ADD 1 TO BAD
                   END-IF
           END-READ
           ADD 1 TO I.
