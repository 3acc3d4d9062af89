import os
import sys

# The build tree's package, as ctest passes it.
build = os.environ.get("GRAPHSPLAT_PYTHONPATH")
if build and build not in sys.path:
    sys.path.insert(0, build)
    # Worker processes of a local cluster import the package too.
    os.environ["PYTHONPATH"] = os.pathsep.join(p for p in (build, os.environ.get("PYTHONPATH")) if p)
