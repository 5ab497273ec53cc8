#!/usr/bin/env python3
"""Writes sql_error_table.inc: the client error table and the shared SQL
error table as C++ initialisers. Run it from this folder after changing the
data below; the output is committed so that the build needs no Python.

The shared table holds every code of the class-origin groups. Rows given in
SHARED_ROWS keep their SQLSTATE, origin and text; a code the client table
also lists takes the client row's SQLSTATE and text under its group's
origin; every other code gets an SQLSTATE and a plain text of our own
(never a printf conversion, so a caller may use any text as a format)."""
import re

# Class-origin groups: origin (row count): codes and ranges.
GROUPS = """
- "No data" (3): -10002, -10013, -10101
- "flag" (2): -10012, -10107
- "no data" (1): -100
- "Cardinality violation" (7): -10100, -20050 to -20051, -20075 to -20076, -20087, -20106
- "Vexelon SQL rds error" (70): -10102, -11100, -11102 to -11105, -11109, -11111 to -11112, -20000 to -20002, -20019, -20026, -20028 to -20029, -20031 to -20032, -20034 to -20035, -20043 to -20044, -20046, -20063, -20072, -20079, -20105, -20115, -20121 to -20124, -20130 to -20132, -20134 to -20140, -20150 to -20158, -20166, -20174, -20193, -20258 to -20259, -26002 to -26003, -26005 to -26015, -26039
- "Data exception" (55): -10104, -10400, -10920, -15004, -15014, -16001, -16004, -20005 to -20018, -20030, -20033, -20041, -20049, -20052, -20059 to -20061, -20081, -20089, -20093, -20098, -20120, -20179, -20181, -20184 to -20185, -20188 to -20192, -20211, -20229 to -20236, -20238, -20242, -26004
- "Vexelon SQL rss error" (8): -10106, -10301, -10309, -11300 to -11301, -26016 to -26018
- "Integrity constraint" (9): -10108, -20101 to -20104, -20116 to -20117, -20119, -20264
- "Vexelon SQL ff errors" (12): -15001 to -15002, -15005 to -15007, -15010 to -15013, -15021, -15024, -15026
- "Access violation error" (1): -15003
- "Connection exception" (26): -15008 to -15009, -20045, -20053 to -20055, -20064, -20067, -20096, -20108, -20110, -20187, -20212 to -20215, -20217 to -20218, -20220 to -20225, -20227, -20257
- "Vexelon SQL MM errors" (34): -16002 to -16003, -16005 to -16012, -16020 to -16028, -16030 to -16037, -16040 to -16041, -16043 to -16045, -16050 to -16051
- "Transaction rollback" (1): -16042
- "ZOV vexel error" (767): -17001 to -17083, -17085 to -17156, -17158 to -17199, -17370, -17400 to -17496, -17498 to -17522, -17527 to -17536, -17538 to -17552, -17555 to -17563, -17570 to -17577, -17579 to -17593, -17595 to -17643, -17645 to -17648, -17650 to -17697, -17700 to -17755, -17757 to -17794, -17796 to -17822, -17824 to -17827, -17830 to -17831, -17833 to -17836, -17838 to -17839, -17841 to -17843, -17845 to -17847, -17850 to -17926, -17932, -17938, -17941 to -17942, -17959, -17965, -17967 to -17968, -17970 to -17971, -17978, -17980 to -17982, -17984 to -17985, -17990 to -17991, -17993, -18001 to -18003, -18006 to -18008, -18024 to -18026, -18030, -18036, -18104, -18112 to -18116, -18140 to -18154, -18156, -18158, -18160 to -18176, -18178 to -18180
- "Syntax error" (7): -20003, -20042, -20062, -20068, -20164 to -20165, -20194
- "Invalid auth specs" (12): -20004, -20056 to -20057, -20088, -20159, -20195 to -20200, -20228
- "Access rule violation" (30): -20020 to -20023, -20025, -20027, -20047 to -20048, -20071, -20073 to -20074, -20077 to -20078, -20082 to -20086, -20090 to -20091, -20100, -20118, -20175, -20177, -20260 to -20262, -20266, -20276, -26000
- "feature not supported" (2): -20024, -20133
- "dynamic sql error" (1): -20036
- "Invalid cursor state" (5): -20037 to -20040, -20099
- "Transaction" (1): -20058
- "Invalid SQL statement name" (1): -20065
- "Invalid SQL descriptor name" (4): -20066, -20069 to -20070, -20114
- "Check option violation" (1): -20080
- "Invalid transaction" (1): -20092
- "Remote database access" (6): -20094 to -20095, -20097, -20107, -20109, -20216
- "Dynamic sql-error" (2): -20125, -20127
- "Invalid cursor name" (1): -20126
- "Data Exception" (8): -20128 to -20129, -20186, -20248 to -20252
- "Vexelon SQL Stored procedure/function Compilation" (1): -20141
- "Vexelon SQL Stored procedure/function Execution" (1): -20142
- "Vexelon SQL Stored procedure Execution" (6): -20143 to -20145, -20161 to -20163
- "Vexelon SQL Triggers" (3): -20146 to -20148
- "Feature not supported" (3): -20160, -20178, -26001
- "Query Execution Plan" (6): -20169 to -20173, -20176
- "Vexelon SQL RDS error" (2): -20182 to -20183
- "zemora/SQL Stored procedure" (3): -20201 to -20203
- "Invalid connection name" (1): -20219
- "Vexelon SQL snw errors" (1): -20226
- "Invalid character set name" (1): -20239
- "Vexelon SQL rds errors" (2): -20240, -30001
- "Connection Exception" (3): -20241, -20255 to -20256
- "Illegal Buffer Size" (1): -20243
- "Invalid Coercion" (1): -20244
- "Missing Dboption" (1): -20245
- "Bad Dboption" (1): -20246
- "Invalid characters in String" (1): -20247
- "Invalid length" (1): -20253
- "Invalid Handle" (1): -20254
- "zemora/SQL rds error" (13): -20265, -20267 to -20275, -20277 to -20279
- "Vexelon SQL/DBS errors" (5): -20300 to -20304
- "ZOV dblayer error" (271): -21001 to -21172, -21991 to -22089
- "Vexelon SQL Data exception" (3): -23000 to -23002
- "Vexelon SQL odbc integrator" (43): -25001 to -25043
- "Vexelon SQL odbc trans layer" (29): -25101 to -25128, -25131
- "Vexelon SQL network interface" (31): -30002 to -30011, -30031 to -30034, -30051, -30061 to -30067, -30091 to -30097, -30101 to -30102
- "Vexelon SQL Query Timeout" (1): -30012
- "Vexelon SQL env error" (1): -40001
- "Vexelon SQL ZMRSS errors" (1): -50000
"""

# Client table rows in table order: code | SQLSTATE | class origin | message.
CLIENT_ROWS = """
| -30011 | "k0k01" | "vexelSQL network interface" | "No Memory" |
| -30002 | "k0k02" | "vexelSQL network interface" | "Invalid Handle" |
| -30003 | "k0k03" | "vexelSQLnetwork interface" | "Invalid Interface" |
| -30004 | "k0k04" | "vexelSQLnetwork interface" | "Invalid Process" |
| -30005 | "k0k05" | "vexelSQLnetwork interface" | "Already Attached" |
| -30009 | "k0k09" | "vexelSQLnetwork interface" | "Invalid Server Id" |
| -30008 | "k0k08" | "vexelSQLnetwork interface" | "Packet Size Mismatch" |
| -30010 | "k0k10" | "vexelSQLnetwork interface" | "Invalid Reply from server" |
| -30031 | "k0k11" | "vexelSQLnetwork interface" | "Transmit Error" |
| -30032 | "k0k12" | "vexelSQLnetwork interface" | "Receive Error" |
| -30033 | "k0k13" | "vexelSQLnetwork interface" | "No Data" |
| -30051 | "k0k15" | "vexelSQLnetwork interface" | "In Progress" |
| -30091 | "k0k23" | "vexelSQLnetwork interface" | "Service Error, Please check services and hosts files" |
| -30101 | "k0k30" | "vexelSQLnetwork interface" | "Interrupted" |
| -30102 | "k0k31" | "vexelSQLnetwork interface" | "Client/Server not WideChar Compatible" |
| -30034 | "k0k14" | "vexelSQLnetwork interface" | "Network error on server" |
| -20000 | "50501" | "vexelSQLinternal error" | "SQL internal error" |
| -20001 | "50502" | "vexelSQLinternal error" | "Insufficient memory" |
| -20216 | "hz805" | "Remote data base access" | "Unable to connect to datasource" |
| -20220 | "08809" | "Connection Exception" | "Duplicate connection name" |
| -20053 | "08554" | "Connection Exception" | "Connection not opened" |
| -20224 | "08813" | "Connection Exception" | "Communication link failure" |
| -20038 | "24539" | "Invalid cursor state" | "Cursor not closed" |
| -20222 | "08811" | "Connection Exception" | "Data source not found and no default driver specified" |
| -20008 | "22509" | "Data Exception" | "Inconsistent types" |
| -20012 | "22513" | "Data Exception" | "Invalid precision" |
| -20013 | "22514" | "Data Exception" | "Invalid scale" |
| -20024 | "0a000" | "feature not supported" | "Sorry, operation not implemented yet" |
| -20052 | "22553" | "Data Exception" | "Overflow/Underflow error" |
| -20066 | "33567" | "Invalid SQL descriptor name" | "Invalid sqlda" |
| -20068 | "42569" | "Syntax Error" | "Bad arguments" |
| -20211 | "22800" | "Data Exception" | "Remote procedure call error" |
| -20212 | "08801" | "Connection Exception" | "Error in Network Daemon" |
| -20225 | "08814" | "Connection Exception" | "Exceeding permissible number of connections" |
| -20226 | "80815" | "vexelSQL snw errors" | "Bad database handle" |
| -20227 | "08816" | "Connection Exception" | "Invalid host name in connect string" |
| -30001 | "5050w" | "vexelSQL rds errors" | "Query aborted on user request" |
| -20229 | "22818" | "Data Exception" | "Invalid date value" |
| -20230 | "22819" | "Data Exception" | "Invalid date string" |
| -20232 | "22821" | "Data Exception" | "Invalid number string" |
| -20233 | "22822" | "Data Exception" | "Invalid time value" |
| -20234 | "22523" | "Data Exception" | "Invalid time string" |
| -20054 | "08555" | "Connection Exception" | "Database not specified or improperly specified" |
| -20128 | "2250x" | "Data Exception" | "Numeric value out of range" |
| -20129 | "2250y" | "Data Exception" | "Data truncated" |
| -20221 | "08810" | "Connection Exception" | "No active connection" |
| -20106 | "2150g" | "cardinality violation" | "Invalid ROWID" |
| -20109 | "hz50j" | "Remote database access" | "Remote Database Name not valid." |
| -20088 | "28589" | "Invalid Auth Specs" | "Invalid user name" |
| -20045 | "08546" | "Connection Exception" | "File does not exist or is not accessible" |
| -20236 | "22012" | "Data Exception" | "Division by zero attempted" |
| -20070 | "33571" | "Invalid descriptor name" | "SQLDA buffer length too high" |
| -20040 | "24541" | "Invalid cursor state" | "Cursor not opened" |
| -20228 | "28817" | "Invalid Auth Specs" | "Access denied(Authorisation failed)" |
| -20219 | "2e000" | "Invalid connection name" | "Invalid connection name" |
| -20215 | "08804" | "Connection exception" | "Invalid TCP/IP hostname" |
| -20055 | "08556" | "Connection Exception" | "Database not started" |
| -20239 | "2c000" | "Invalid character set name" | "Invalid character set name specified" |
| -20240 | "5050y" | "vexelSQL rds errors" | "Invalid collation name specified" |
| -20257 | "08557" | "Connection Exception" | "Length of the database name exceeds the maximum limit" |
| -15009 | "08609" | "Connection Exception" | "FF: No database found" |
| -20187 | "08006" | "Connection exception" | "JVM Initialization failed" |
| -11111 | "50912" | "Invalid isolation level" | "Invalid isolation level" |
| -30012 | "S1000" | "Query has timed out" | "Query has timed out" |
| -17530 | "00530" | "ZOV vexel error" | "VX - Client does not match server" |
| -17833 | "00833" | "ZOV vexel error" | "VX - The connection attempt has been rejected because it would exceed the maximum number of concurrent client machines allowed" |
| -17834 | "00834" | "ZOV vexel error" | "VX - The connection attempt has been rejected because it would exceed the maximum number of concurrent connections allowed from this client machine" |
| -17836 | "00836" | "ZOV vexel error" | "VX - The connection attempt has been rejected because only connections from the local system are allowed" |
| -17932 | "00932" | "ZOV vexel error" | "VX - Missing or incorrect encryption master password" |
| -17978 | "00978" | "ZOV vexel error" | "VX - A shared memory connection could not be established because the system denied access to the client process." |
| -18104 | "01104" | "ZOV vexel error" | "VX - SSL connection attempt failed" |
| -18158 | "01158" | "ZOV vexel error" | "VX - SQL connection is blocked from logon due to server startup logon block." |
| -18160 | "01160" | "ZOV vexel error" | "VX - The server logon protocol requires MD5 hash support but this library does not support MD5 hash." |
| -18161 | "01161" | "ZOV vexel error" | "VX - The client logon protocol requires SHA512 hash support but the server does not support it. Upgrade server or downgrade client." |
| -18179 | "01179" | "ZOV vexel error" | "VX - The client logon protocol requires AES-GCM support but the server does not support it." |
| -18180 | "01180" | "ZOV vexel error" | "VX - The server logon protocol requires AES-GCM support but the client does not support it." |
| -21094 | "4094" | "ZOV dblayer error" | "VXDB - database does not exist or not found" |
| -21107 | "4107" | "ZOV dblayer error" | "VXDB - the database is not SQL" |
"""

# Shared-table rows whose texts are fixed.
SHARED_ROWS = """
| -10002 | "02503" | "No data" | "Tuple not found for the specified TID." |
| -100 | "02000" | "no data" | "**sql not found." |
| -17082 | "00082" | "ZOV vexel error" | "VX - User allocation error" |
| -17530 | "00530" | "ZOV vexel error" | "VX - client does not match server" |
| -17959 | "00959" | "ZOV vexel error" | "VX - This Vexel client uses a different secure logon version than your Vexel Server. Update your Vexel client library." |
| -18104 | "01104" | "ZOV vexel error" | "VX - SSL connection attempt failed." |
| -18179 | "01179" | "ZOV vexel error" | "VX - The client logon protocol requires AES-GCM support but the server does not support it." |
| -20000 | "50501" | "Vexelon SQL rds error" | "SQL internal error" |
| -20001 | "50502" | "Vexelon SQL rds error" | "Memory allocation failure" |
| -20066 | "33567" | "Invalid SQL descriptor name" | "Invalid sqlda" |
| -20070 | "33571" | "Invalid SQL descriptor name" | "SQLDA buffer length too high" |
| -20089 | "22590" | "Data exception" | "System date retrieval failed" |
| -20095 | "hz596" | "Remote database access" | "Database link %s not found" |
| -20155 | "50519" | "Vexelon SQL rds error" | "Environment variable used for the creation of multi component index is not set properly." |
| -30001 | "5050w" | "Vexelon SQL rds errors" | "Query aborted on user request" |
| -30002 | "k0k02" | "Vexelon SQL network interface" | "invalid network handle" |
| -30003 | "k0k03" | "Vexelon SQL network interface" | "invalid sqlnetwork INTERFACE" |
| -30004 | "k0k04" | "Vexelon SQL network interface" | "invalid sqlnetwork INTERFACE procedure" |
| -30005 | "k0k05" | "Vexelon SQL network interface" | "INTERFACE is already attached" |
| -30006 | "k0k06" | "Vexelon SQL network interface" | "INTERFACE entry not found" |
| -30007 | "k0k07" | "Vexelon SQL network interface" | "INTERFACE is already registered" |
| -30008 | "k0k08" | "Vexelon SQL network interface" | "mismatch in pkt header size and total argument size" |
| -30009 | "k0k09" | "Vexelon SQL network interface" | "invalid server id" |
| -30010 | "k0k10" | "Vexelon SQL network interface" | "reply does not match the request" |
| -30011 | "k0k02" | "Vexelon SQL network interface" | "memory allocation failure" |
| -30012 | "S1000" | "Vexelon SQL Query Timeout" | "Query has timed out" |
| -30031 | "k0k11" | "Vexelon SQL network interface" | "error in transmission of packet" |
| -30032 | "k0k12" | "Vexelon SQL network interface" | "error in reception of packet" |
| -30033 | "k0k13" | "Vexelon SQL network interface" | "no packet received" |
| -30034 | "k0k14" | "Vexelon SQL network interface" | "connection reset" |
| -30051 | "k0k15" | "Vexelon SQL network interface" | "network handle is inprocess handle" |
| -30061 | "k0k16" | "Vexelon SQL network interface" | "could not connect to sql network daemon" |
| -30062 | "k0k17" | "Vexelon SQL network interface" | "error in number of arguments" |
| -30063 | "k0k18" | "Vexelon SQL network interface" | "requested INTERFACE not registered" |
| -30064 | "k0k19" | "Vexelon SQL network interface" | "invalid INTERFACE procedure id" |
| -30065 | "k0k20" | "Vexelon SQL network interface" | "requested server executable not found" |
| -30066 | "k0k21" | "Vexelon SQL network interface" | "invalid configuration information" |
| -30067 | "k0k22" | "Vexelon SQL network interface" | "INTERFACE not supported" |
| -30091 | "k0k23" | "Vexelon SQL network interface" | "invalid service name" |
| -30092 | "k0k24" | "Vexelon SQL network interface" | "invalid host" |
| -30093 | "k0k25" | "Vexelon SQL network interface" | "error in tcp/ip accept call" |
| -30094 | "k0k26" | "Vexelon SQL network interface" | "error in tcp/ip connect call" |
| -30095 | "k0k27" | "Vexelon SQL network interface" | "error in tcp/ip bind call" |
| -30096 | "k0k28" | "Vexelon SQL network interface" | "error in creating socket" |
| -30097 | "k0k29" | "Vexelon SQL network interface" | "error in setting socket option" |
| -30101 | "k0k30" | "Vexelon SQL network interface" | "interrupt occured" |
| -30102 | "k0k31" | "Vexelon SQL network interface" | "Client/Server not WideChar Compatible" |
| -40001 | "L0L01" | "Vexelon SQL env error" | "Error in reading configuration" |
| -50000 | "60614" | "Vexelon SQL ZMRSS errors" | "ZMRSS- Improper call to DFLT SS" |
| -20231 | "22820" | "Data exception" | "Invalid number strings" |
| -20238 | "22615" | "Data exception" | "Error in format type" |
"""


def rows(text):
    out = []
    for line in text.strip().splitlines():
        cells = [c.strip() for c in line.strip().strip('|').split(' | ')]
        code = int(cells[0])
        out.append((code,) + tuple(c[1:-1] for c in cells[1:]))
    return out


def groups():
    out = []
    for line in GROUPS.strip().splitlines():
        m = re.match(r'- "(.*)" \((\d+)\): (.*)$', line.strip())
        origin, count, spans = m.group(1), int(m.group(2)), m.group(3)
        codes = []
        for span in spans.split(', '):
            r = re.match(r'(-\d+)(?: to (-\d+))?$', span)
            a = int(r.group(1))
            b = int(r.group(2)) if r.group(2) else a
            codes.extend(range(max(a, b), min(a, b) - 1, -1))
        assert len(codes) == count, origin
        out.append((origin, codes))
    return out


def c_str(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main():
    client = rows(CLIENT_ROWS)
    fixed = {r[0]: r for r in rows(SHARED_ROWS)}
    client_by_code = {}
    for r in client:
        client_by_code.setdefault(r[0], r)
    shared = []
    seen = set()
    for origin, codes in groups():
        for code in codes:
            assert code not in seen, code
            seen.add(code)
            if code in fixed:
                shared.append(fixed[code])
            elif code in client_by_code and len(client_by_code[code][1]) == 5:
                c = client_by_code[code]
                shared.append((code, c[1], origin, c[3]))
            else:
                mag = -code
                state = 'V%04d' % (mag % 10000)
                shared.append((code, state, origin, '%s %d' % (origin, code)))
    assert len(shared) == 1516
    assert all(c in seen for c in fixed), 'fixed row outside the groups'
    with open('sql_error_table.inc', 'w') as f:
        f.write('// Generated by gen_sql_errors.py; do not edit.\n')
        f.write('// Rows: code, severity, SQLSTATE, class origin, message.\n\n')
        f.write('static const SqlErrorRow kClientRows[] = {\n')
        for code, state, origin, text in client:
            f.write('    {%d, 511, %s, %s, %s},\n' % (code, c_str(state), c_str(origin), c_str(text)))
        f.write('    {0, 511, "00000", "Successful completion", "***status okay"},\n};\n\n')
        f.write('static const SqlErrorRow kSharedRows[] = {\n')
        for code, state, origin, text in shared:
            f.write('    {%d, 511, %s, %s, %s},\n' % (code, c_str(state), c_str(origin), c_str(text)))
        f.write('    {0, 511, "00000", "Successful completion", "***status okay"},\n};\n')


if __name__ == '__main__':
    main()
