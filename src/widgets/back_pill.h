#pragma once
// The glass "返回" pill at the top of a module page: arrow and word on a
// glass capsule; a tap or Enter goes back, or home on the last route.

class Pressable;
class QWidget;

// `page` is the page the pill sits on: it goes back from that page.
Pressable* makeTovraBackPill(QWidget* page);
