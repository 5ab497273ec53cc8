"""Starts vxsql-standin for the Python scripts of the driver (its pyodbc test,
the insert benchmark): one user, data and files in a work folder, a port
chosen by the system and read back from the port file."""
import os
import subprocess
import time


def start_standin(standin, work, user, password):
    """The server process and its port (None when it did not come up
    within 10 s)."""
    users = subprocess.run([standin, "--hash", user, password], capture_output=True, text=True, check=True).stdout
    with open(os.path.join(work, "users"), "w") as f:
        f.write(users)
    server = subprocess.Popen([standin, "--data", work, "--port", "0", "--port-file", os.path.join(work, "port"),
                               "--users", os.path.join(work, "users")])
    for _ in range(500):
        try:
            with open(os.path.join(work, "port")) as f:
                return server, int(f.read().strip())
        except (OSError, ValueError):
            time.sleep(0.02)
    return server, None
