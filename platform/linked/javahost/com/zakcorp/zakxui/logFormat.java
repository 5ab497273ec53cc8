// The log records' form: the message alone on its line.
package com.zakcorp.zakxui;

import java.util.logging.Formatter;
import java.util.logging.LogRecord;

public class logFormat extends Formatter {
  @Override
  public String format(LogRecord r) { return r.getMessage() + "\n"; }
}
