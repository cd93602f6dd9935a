import ctypes
import dataclasses
import math
import importlib.metadata
import os
import pickle
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import tarvik


def test_result_unpacks_indexes_and_is_frozen():
    res = tarvik.mannwhitneyu([1, 2, 3], [4, 5, 6])
    statistic, pvalue = res
    assert (statistic, pvalue) == (res.statistic, res.pvalue) == (res[0], res[1]) == tuple(res)
    assert len(res) == 2
    with pytest.raises(dataclasses.FrozenInstanceError):
        res.pvalue = 0.5
    assert pickle.loads(pickle.dumps(res)) == res


def test_repr_names_the_outputs_and_leaves_out_what_does_not_apply():
    exact = repr(tarvik.kruskal([1, 2], [3, 4]))
    assert exact.startswith("KruskalResult(statistic=") and "method='exact'" in exact
    assert "pvalue_interval=" in exact and "draws" not in exact and "seed" not in exact and "note" not in exact
    mc = repr(tarvik.kruskal([1, 2], [3, 4], method="monte_carlo", draws=50, seed=3))
    assert "draws=50" in mc and "exceedances=" in mc and "seed=3" in mc


def test_numpy_arrays_scalars_tuples_and_generators_read_alike():
    np = pytest.importorskip("numpy")
    x, y = [1.5, 2.0, 0.5, 4.0], [3.0, 2.5, 6.0]
    want = tarvik.mannwhitneyu(x, y)
    for a, b in [(np.array(x), np.array(y)), (tuple(x), iter(y)), (np.array(x, dtype=np.float32), y),
                 ([np.float64(v) for v in x], y), (np.array(x, dtype=object), y), (np.array(x)[::-1][::-1], y)]:
        assert tarvik.mannwhitneyu(a, b) == want
    table = [[3, 1, 2], [1, 3, 0]]
    assert tarvik.fisher_exact(np.array(table, dtype=np.int64)) == tarvik.fisher_exact(table)


def test_a_seed_reproduces_its_result_whatever_ran_before():
    run = lambda **kw: tarvik.kruskal([1, 4, 2], [5, 3, 7], [6, 9, 8], method="monte_carlo", draws=5000, **kw)
    first = run(seed=12)
    tarvik.fisher_exact([[3, 1, 2], [1, 3, 0]], method="monte_carlo", seed=99)
    assert run(seed=12) == first
    fresh = run()
    assert isinstance(fresh.seed, int) and 0 <= fresh.seed < 2**64 and run(seed=fresh.seed) == fresh
    assert run(seed=2**64 - 1).seed == 2**64 - 1


def test_records_are_the_librarys_size():
    # The library writes no further than the size the package gives.
    lib = ctypes.CDLL(tarvik.library_path())
    for init, record in ((lib.tarvik_options_init, tarvik._library.Options),
                         (lib.tarvik_result_init, tarvik._library.Record)):
        buffer = ctypes.create_string_buffer(4096)
        init(buffer)
        assert ctypes.c_size_t.from_buffer(buffer).value == ctypes.sizeof(record)
    r = tarvik._library.Record()
    lib.tarvik_result_init(ctypes.byref(r))
    assert math.isnan(r.statistic) and math.isnan(r.subtrees_accepted) and r.note == b"" and r.message == b""


def _python(code, env):
    return subprocess.run([sys.executable, "-c", code], env=env, cwd=os.path.expanduser("~"),
                          capture_output=True, text=True, timeout=60)


def test_the_installed_package_loads_its_own_library_from_any_folder():
    env = {k: v for k, v in os.environ.items() if k != "TARVIK_LIBRARY"}
    probe = _python("import os, tarvik; print(os.path.dirname(tarvik.__file__))", env)
    if probe.returncode != 0:
        pytest.skip("tarvik is not installed (run from the source tree)")
    folder = probe.stdout.strip()
    if not os.path.isfile(os.path.join(folder, "libtarvik.so")):
        pytest.skip("tarvik is imported from its sources, without a bundled library")
    probe = _python("import tarvik; print(tarvik.library_path()); print(tarvik.fisher_exact([[3, 1], [1, 3]]).pvalue)",
                    env)
    assert probe.returncode == 0, probe.stderr
    path, pvalue = probe.stdout.split()
    assert path == os.path.join(folder, "libtarvik.so")
    assert float(pvalue) == pytest.approx(0.4857142857, rel=1e-9)


def test_tarvik_library_overrides_the_bundled_copy(tmp_path):
    copy = tmp_path / "libtarvik-copy.so"
    shutil.copyfile(tarvik.library_path(), copy)
    env = dict(os.environ, TARVIK_LIBRARY=str(copy), PYTHONPATH=os.pathsep.join(sys.path))
    probe = _python("import tarvik; print(tarvik.library_path()); print(tarvik.kruskal([4], [1.0]).pvalue)", env)
    assert probe.returncode == 0, probe.stderr
    assert probe.stdout.split() == [str(copy), "1.0"]
    env["TARVIK_LIBRARY"] = str(tmp_path / "missing.so")
    probe = _python("import tarvik\ntry:\n tarvik.kruskal([4])\nexcept OSError as e:\n print(e)", env)
    assert "cannot load the library" in probe.stdout and "TARVIK_LIBRARY" in probe.stdout


def _project_version():
    text = (Path(__file__).resolve().parents[2] / "CMakeLists.txt").read_text()
    return re.search(r"project\(tarvik VERSION ([0-9]+\.[0-9]+\.[0-9]+)", text).group(1)


def test_version_is_the_librarys_and_the_projects():
    version_string = ctypes.CDLL(tarvik.library_path()).tarvik_version_string
    version_string.restype = ctypes.c_char_p
    assert tarvik.__version__ == version_string().decode() == _project_version()
    try:
        installed = importlib.metadata.metadata("tarvik")
    except importlib.metadata.PackageNotFoundError:
        return  # imported from the sources
    assert installed["Version"] == _project_version()
    assert installed["License"] == "BSD-3-Clause"
    licence = Path(tarvik.__file__).parent / "LICENSE"
    if Path(tarvik.library_path()).parent == licence.parent:
        assert "BSD 3-Clause License" in licence.read_text()
        assert "Copyright (c) The Tarvik developers." in licence.read_text()
