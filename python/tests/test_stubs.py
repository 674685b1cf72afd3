import ast
import pathlib

import compactfunction as cf


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_the_stubs_beside_the_module_name_its_whole_surface():
    stubs = ast.parse(pathlib.Path(cf.__file__).with_name("compactfunction.pyi").read_text())
    functions = {node.name for node in stubs.body if isinstance(node, ast.FunctionDef)}
    classes = {node.name: node for node in stubs.body if isinstance(node, ast.ClassDef)}
    assert functions | {"Function", "CompiledFunction", "FormatError", "ToleranceWarning", "Surface", "Mosaic",
                        "MosaicError"} == public(dir(cf))
    for name in ("Function", "CompiledFunction", "Surface", "Mosaic"):
        methods = {node.name for node in classes[name].body if isinstance(node, ast.FunctionDef)}
        assert public(methods) == public(dir(getattr(cf, name)))
    methods = {node.name for node in classes["Function"].body if isinstance(node, ast.FunctionDef)}
    assert "__call__" in methods and "__len__" in methods
