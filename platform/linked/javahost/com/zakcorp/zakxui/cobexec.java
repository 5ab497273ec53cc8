// Stand-in for the Java host class whose native methods drive the COBOL
// runtime (libcobexec registers them when the VM loads it).
package com.zakcorp.zakxui;

import java.util.Properties;

public class cobexec {
  private static final cobexec INSTANCE = new cobexec();
  private String commandLine = "";

  public static cobexec GET_INSTANCE() { return INSTANCE; }

  public String getCommandLine() { return commandLine; }

  public static native int logParams(Object[] params);

  public static native boolean LogNativeMessages(boolean on);

  public static native int zak_initv(Properties properties, String[] commandLine);

  public static native int zak_cobol(Properties properties, Object[] params, StatusInfo status);

  public static native void zak_cancel(String name);

  public static native void zak_unload(String name, int calledPrograms);

  public static native void zak_shutdown(int how);

  public static native void zak_cancel_all();

  public static native void zak_unload_all();

  public static native void setupJVM();
}
