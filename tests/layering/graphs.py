"""Circles in a graph of folders, shared by the include check of the C++ sources and the import
check of the pages."""


def strongly_connected(graph):
    """The groups of more than one node of `graph` (node -> successors) that reach each other, each
    sorted, in order of their first node: Tarjan's components, found iteratively so that no graph
    is too deep for the interpreter's stack."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    nodes = sorted(set(graph) | {b for targets in graph.values() for b in targets})
    for start in nodes:
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                found.append(component)
    return sorted(sorted(group) for group in found if len(group) > 1)


def find_circle(edges, group):
    """The shortest way from the group's first node back to itself, inside the group."""
    start = group[0]
    paths = [[start]]
    while paths:
        longer = []
        for path in paths:
            for successor in sorted(edges.get(path[-1], {})):
                if successor == start:
                    return path + [start]
                if successor in group and successor not in path:
                    longer.append(path + [successor])
        paths = longer
    raise AssertionError("a strongly connected group has a circle through its first node")
