import math
import subprocess

import compactfunction as cf

# The tool's built-in surface: a patch of a torus.
TORUS = ["(2 + 0.5*cos(y))*cos(x)", "(2 + 0.5*cos(y))*sin(x)", "0.5*sin(y)"]


def test_dump_is_the_dump_of_the_tool(compactfn):
    surface = [cf.approximate(e, (0.0, math.pi / 2, 0.0, math.pi), 0.01) for e in TORUS]
    tool = subprocess.run([compactfn, "dump"], capture_output=True, text=True, check=True)
    assert cf.dump(*surface) == tool.stdout
    assert cf.dump(*surface).startswith(" -----> Niveau 0 : les 4 coins \n")
