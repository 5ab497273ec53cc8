// A Java program hosting the COBOL runtime through the CVM class, for the
// end-to-end tests: each mode prints what a run of the natives gave.
import com.zakcorp.zakcobolnx.CVM;
import com.zakcorp.zakcobolnx.StatusInfo;
import java.util.Arrays;
import java.util.Properties;

public class JHost {
  static Properties props(String... kv) {
    Properties p = new Properties();
    for (int i = 0; i + 1 < kv.length; i += 2) p.setProperty(kv[i], kv[i + 1]);
    return p;
  }

  static String show(Object o) {
    if (o instanceof int[]) return "int[] " + Arrays.toString((int[]) o);
    if (o instanceof String) return "String [" + o + "]";
    return o.getClass().getSimpleName() + " " + o;
  }

  // An implicit null check: the VM must get its own fault.
  static void npe() {
    Object o = null;
    try {
      o.hashCode();
      System.out.println("no exception");
    } catch (NullPointerException e) {
      System.out.println("npe caught");
    }
  }

  static void call(String program, String signature, Object... args) {
    StatusInfo st = new StatusInfo();
    Properties p = signature == null ? props("program.name", program)
                                     : props("program.name", program, "linkage_signature", signature);
    int rc = CVM.zak_cobol(p, args, st);
    StringBuilder b = new StringBuilder("rc " + rc);
    for (Object o : args) b.append(" | ").append(show(o));
    System.out.println(b);
  }

  public static void main(String[] a) {
    System.loadLibrary("cobexec");
    switch (a[0]) {
      case "calls": {
        System.out.println("initv " + CVM.zak_initv(new Properties(), new String[] {"jhost"}));
        call("SIX", null, Integer.valueOf(5));
        call("CHG", null, "ABC");
        call("NOP", null, "ABC");
        call("NOP", "X10", "ABC");
        call("SEVEN", null, (Object) new int[] {1, 2, 3});
        call("###.###", null, "never");
        System.out.println("logParams " + CVM.logParams(new Object[] {1, "two", 3.0}));
        System.out.println("logParams null " + CVM.logParams(new Object[] {1, null}));
        System.out.println("logging " + CVM.LogNativeMessages(true));
        CVM.zak_cancel("CHG");
        CVM.zak_unload("CHG", 0);
        CVM.zak_cancel_all();
        CVM.zak_unload_all();
        CVM.setupJVM();
        call("CHG", null, "ABC");
        npe();
        break;
      }
      case "status": {
        CVM.zak_initv(new Properties(), new String[] {"jhost"});
        StatusInfo st = new StatusInfo();
        int rc = CVM.zak_cobol(props("program.name", "NOSUCH"), new Object[0], st);
        System.out.println("rc " + rc + " exit_code " + st.exit_code + " call_error " + st.call_error
            + " return " + st.cobol_return_code + " msg " + (st.exit_msg != null && !st.exit_msg.isEmpty()));
        break;
      }
      case "noinit":
        call("SIX", null, Integer.valueOf(5), "jhost");
        npe();
        break;
      case "shutdown":
        CVM.zak_initv(new Properties(), new String[] {"jhost"});
        call("SIX", null, Integer.valueOf(5));
        npe();
        System.out.flush();
        CVM.zak_shutdown(0);
        System.out.println("after shutdown");
        break;
    }
  }
}
