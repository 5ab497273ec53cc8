      * The SORT benchmark at the COBOL level: sortin.txt (line
      * sequential records of 80 bytes) sorted on two keys, the first
      * descending, into sortout.txt.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. SORTBENCH.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT IN-FILE ASSIGN TO "sortin.txt"
               ORGANIZATION IS LINE SEQUENTIAL.
           SELECT OUT-FILE ASSIGN TO "sortout.txt"
               ORGANIZATION IS LINE SEQUENTIAL.
           SELECT SORT-FILE ASSIGN TO "sortwork".
       DATA DIVISION.
       FILE SECTION.
       FD  IN-FILE.
       01  IN-REC          PIC X(80).
       FD  OUT-FILE.
       01  OUT-REC         PIC X(80).
       SD  SORT-FILE.
       01  SORT-REC.
           05 SORT-K1      PIC 9(5).
           05 SORT-K2      PIC X(10).
           05 FILLER       PIC X(65).
       PROCEDURE DIVISION.
           SORT SORT-FILE
               ON DESCENDING KEY SORT-K1
               ON ASCENDING KEY SORT-K2
               USING IN-FILE
               GIVING OUT-FILE.
           DISPLAY "SORTED".
           STOP RUN.
