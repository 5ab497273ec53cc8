// Methods that the Java bridge's end-to-end tests call from COBOL programs.
import java.rmi.Remote;
import java.rmi.RemoteException;
import java.rmi.registry.LocateRegistry;
import java.rmi.registry.Registry;
import java.rmi.server.UnicastRemoteObject;
import java.util.ArrayList;
import java.util.List;

public class JTest {
  public JTest() {}

  public static JTest make() { return new JTest(); }

  @Override
  public String toString() { return "a JTest object"; }

  public static String prop(String key) { return System.getProperty(key.trim(), "unset"); }

  // Arrays.
  public static void bump(int[] a) { for (int i = 0; i < a.length; i++) a[i] += 10; }

  public static int sum(int[] a) { int t = 0; for (int v : a) t += v; return t; }

  public static int blen(byte[] b) { return b.length; }

  public static String strings(String[] a) { return java.util.Arrays.toString(a); }

  public static String chars(char[] c) { return new String(c); }

  public static int count(JTest[] a) { int n = 0; for (JTest t : a) if (t != null) n++; return n; }

  // The item's bytes (ISO-8859-1 characters) as hexadecimal.
  public static String hex(String s) {
    StringBuilder b = new StringBuilder();
    for (char c : s.toCharArray()) b.append(String.format("%02x", c & 0xff));
    return b.toString();
  }

  private static String lastMain = "none";

  public static void main(String[] args) { lastMain = args.length + ":" + String.join(",", args); }

  public static String lastMain() { return lastMain; }

  // RMI: a registry in this VM, and an object to bind on it. Everything
  // exported is taken back before the VM stops, so no RMI thread keeps it.
  private static Registry registry;
  private static final List<Remote> exported = new ArrayList<>();

  public static int startRegistry(int port) throws RemoteException {
    registry = LocateRegistry.createRegistry(port);
    return 0;
  }

  public static int stopRmi() throws RemoteException {
    for (Remote r : exported) UnicastRemoteObject.unexportObject(r, true);
    exported.clear();
    if (registry != null) UnicastRemoteObject.unexportObject(registry, true);
    registry = null;
    return 0;
  }

  public interface Echo extends Remote {
    String echo(String s) throws RemoteException;
  }

  public static class EchoImpl implements Echo {
    public EchoImpl() { exported.add(this); }

    public String echo(String s) { return "echo " + s.trim(); }
  }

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
