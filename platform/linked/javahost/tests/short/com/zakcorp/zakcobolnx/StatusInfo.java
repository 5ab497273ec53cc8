// A status class of an older host: no signal_number, nothing after it.
package com.zakcorp.zakcobolnx;

public class StatusInfo {
  public String exit_msg;
  public int exit_code;
  public int call_error;
  public long cobol_return_code = -5;  // never set: it comes after the missing field
}
