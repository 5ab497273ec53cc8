// What a COBOL program's call left: filled by the zak_cobol native.
package com.zakcorp.zakxui;

public class StatusInfo {
  public String exit_msg;
  public int exit_code;
  public int call_error;
  public int signal_number;
  public long cobol_return_code;
}
