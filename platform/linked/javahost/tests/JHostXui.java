// A Java host through the second host class: the natives are registered on
// it when the CVM class is not on the class path.
import com.zakcorp.zakxui.StatusInfo;
import com.zakcorp.zakxui.cobexec;
import java.util.Properties;

public class JHostXui {
  public static void main(String[] a) {
    System.loadLibrary("cobexec");
    cobexec.zak_initv(new Properties(), new String[] {"jhost"});
    Properties p = new Properties();
    p.setProperty("program.name", "SIX");
    Object[] args = {Integer.valueOf(5)};
    int rc = cobexec.zak_cobol(p, args, new StatusInfo());
    System.out.println("rc " + rc + " | Integer " + args[0]);
  }
}
