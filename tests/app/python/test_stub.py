"""The type stub an editor reads names exactly what the module has, and every public name is documented."""

import ast
import os

import pll5712

STUB = os.path.join(os.path.dirname(pll5712.__file__), "pll5712.pyi")


def stub_names():
    tree = ast.parse(open(STUB, encoding="utf-8").read())
    top, members = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)) and not node.name.startswith("_"):
            top.add(node.name)
        if isinstance(node, ast.ClassDef):
            members[node.name] = {
                n.name if isinstance(n, ast.FunctionDef) else n.target.id
                for n in node.body
                if isinstance(n, (ast.FunctionDef, ast.AnnAssign))
            }
    return top, members


def public(names):
    return {n for n in names if not n.startswith("_")}


def test_stub_beside_the_module_names_what_the_module_has():
    top, members = stub_names()
    runtime = {n for n in public(dir(pll5712)) if callable(getattr(pll5712, n))}
    assert top == runtime
    for name in ("Board", "Plan", "Sweep", "Direct"):
        assert public(members[name]) == public(dir(getattr(pll5712, name))), name
    assert os.path.exists(os.path.join(os.path.dirname(STUB), "py.typed"))


def test_every_public_name_is_documented():
    for name in public(dir(pll5712)):
        item = getattr(pll5712, name)
        if callable(item):
            assert item.__doc__, name
    for cls in (pll5712.Board, pll5712.Plan, pll5712.Sweep, pll5712.Direct):
        for name in public(dir(cls)):
            assert getattr(cls, name).__doc__, f"{cls.__name__}.{name}"
