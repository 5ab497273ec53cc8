// Methods that the Java bridge's end-to-end tests call from COBOL programs.
public class JTest {
  public JTest() {}

  // Only an instance method: C$JAVA by class name makes an object for it.
  public int twice(int x) { return 2 * x; }

  public static int answer() { return 42; }

  public static String text(int n) {
    StringBuilder b = new StringBuilder();
    for (int i = 0; i < n; i++) b.append((char) ('a' + i));
    return b.toString();
  }

  public static String accented() { return "\u00e9"; }

  public static int length(String s) { return s.length(); }

  public static boolean isNull(Object o) { return o == null; }

  public static void boom() { throw new IllegalStateException("boom from JTest"); }

  // An implicit null check inside the VM: a fault the VM must handle itself.
  public static int caughtNull() {
    Object o = null;
    try {
      return o.hashCode();
    } catch (NullPointerException e) {
      return 7;
    }
  }
}
